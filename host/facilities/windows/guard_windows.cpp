// The kill-switch guard on the Windows Filtering Platform: the filter list of guard_policy.h,
// added in one transaction to a sublayer of a dynamic session. Windows deletes every object of
// a dynamic session when its handle closes, so the filters end with the host however it ends.

#include <windows.h>
// windows.h first: the filtering headers rely on its types.
#include <fwpmu.h>
#include <rpc.h>

#include <memory>
#include <string>
#include <vector>

#include "host/facilities/guard.h"
#include "host/facilities/guard_policy.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {
namespace {

// mingw-w64's fwpmu.h lacks the layer and condition keys and the session flag; their values are
// those of the Windows SDK documentation.
constexpr GUID kLayerConnectV4 = {
    0xc38d57d1, 0x05a7, 0x4c33, {0x90, 0x4f, 0x7f, 0xbc, 0xee, 0xe6, 0x0e, 0x82}};
constexpr GUID kLayerConnectV6 = {
    0x4a72393b, 0x319f, 0x44bc, {0x84, 0xc3, 0xba, 0x54, 0xdc, 0xb3, 0xb6, 0xb4}};
constexpr GUID kConditionFlags = {
    0x632ce23b, 0x5167, 0x435c, {0x86, 0xd7, 0xe9, 0x03, 0x68, 0x4a, 0xa8, 0x0c}};
constexpr GUID kConditionLocalAddress = {
    0xd9ee00de, 0xc1ef, 0x4617, {0xbf, 0xe3, 0xff, 0xd8, 0xf5, 0xa0, 0x89, 0x57}};
constexpr GUID kConditionAppId = {
    0xd78e1e87, 0x8644, 0x4ea5, {0x94, 0x37, 0xd8, 0x09, 0xec, 0xef, 0xc9, 0x71}};
constexpr GUID kConditionRemotePort = {
    0xc35a604d, 0xd22b, 0x4e1a, {0x91, 0xb4, 0x68, 0xf6, 0x74, 0xee, 0x67, 0x4b}};
constexpr GUID kConditionLocalPort = {
    0x0c1ba1af, 0x5765, 0x453f, {0xaf, 0x22, 0xa8, 0xf7, 0x91, 0xac, 0x77, 0x5b}};
constexpr GUID kConditionProtocol = {
    0x3971ef2b, 0x623e, 0x4f9a, {0x8c, 0xb1, 0x6e, 0x79, 0xb8, 0x06, 0xb9, 0xa7}};
constexpr UINT32 kSessionFlagDynamic = 0x00000001;

// Policy values go to the filtering API unchanged, so the loopback flag must be the same bit
// there, and the tunnel's IPv6 address must fill the API's array exactly.
static_assert(kLoopbackFlag == FWP_CONDITION_FLAG_IS_LOOPBACK);
static_assert(sizeof(FWP_BYTE_ARRAY16) == kTunnelAddressV6.size());

// Longest path GetModuleFileNameW can report, and the System32 limit of the guard.
constexpr DWORD kPathUnits = 32768;
// A system folder path that does not fit makes programsOfThisHost return nothing, and raising the
// guard then fails.
constexpr UINT kSystemFolderUnits = MAX_PATH;

// A field added to GuardField needs its own case here; without one it would fall through to the
// zero GUID below.
GUID conditionKey(GuardField field) {
    switch (field) {
        case GuardField::Flags:
            return kConditionFlags;
        case GuardField::LocalAddress:
            return kConditionLocalAddress;
        case GuardField::AppId:
            return kConditionAppId;
        case GuardField::RemotePort:
            return kConditionRemotePort;
        case GuardField::LocalPort:
            return kConditionLocalPort;
        case GuardField::Protocol:
            return kConditionProtocol;
    }
    return GUID{};
}

// Application ids handed out by the filtering API; released once their filter was added.
struct AppIds {
    // Owned by this object as soon as translate adds them; the filter conditions only point to
    // them.
    std::vector<FWP_BYTE_BLOB*> blobs;
    AppIds() = default;
    // A copy would free the same blobs a second time.
    AppIds(const AppIds&) = delete;
    AppIds& operator=(const AppIds&) = delete;
    ~AppIds() {
        for (FWP_BYTE_BLOB* blob : blobs) {
            // FwpmFreeMemory0 wants the address of the pointer. Passing that of the loop's copy is
            // enough, since the vector itself goes away next.
            FwpmFreeMemory0(reinterpret_cast<void**>(&blob));
        }
    }
};

// Fills one condition; a failure when an application id cannot be derived (a missing file).
std::optional<FacilityFailure> translate(const GuardCondition& in, FWPM_FILTER_CONDITION0& out,
                                         FWP_BYTE_ARRAY16& v6, AppIds& ids) {
    out.fieldKey = conditionKey(in.field);
    // A match kind other than FlagsAllSet is treated as equality.
    out.matchType = in.match == GuardMatch::FlagsAllSet ? FWP_MATCH_FLAGS_ALL_SET : FWP_MATCH_EQUAL;
    // The type held by the variant selects the type tag, and the platform expects a particular
    // type for each field. The policy must therefore hold a port as 16 bits and a protocol as 8
    // bits.
    if (const auto* u8 = std::get_if<std::uint8_t>(&in.value)) {
        out.conditionValue.type = FWP_UINT8;
        out.conditionValue.uint8 = *u8;
    } else if (const auto* u16 = std::get_if<std::uint16_t>(&in.value)) {
        out.conditionValue.type = FWP_UINT16;
        out.conditionValue.uint16 = *u16;
    } else if (const auto* u32 = std::get_if<std::uint32_t>(&in.value)) {
        out.conditionValue.type = FWP_UINT32;
        out.conditionValue.uint32 = *u32;
    } else if (const auto* bytes = std::get_if<std::array<std::uint8_t, 16>>(&in.value)) {
        // The condition stores only a pointer to a 16-byte value, so the bytes are copied to `v6`,
        // which must outlive the call that adds the filter.
        std::copy(bytes->begin(), bytes->end(), v6.byteArray16);
        out.conditionValue.type = FWP_BYTE_ARRAY16_TYPE;
        out.conditionValue.byteArray16 = &v6;
    } else {
        const std::wstring path = win::widen(std::get<GuardApp>(in.value).path);
        FWP_BYTE_BLOB* blob = nullptr;
        if (path.empty()) {
            return FacilityFailure::check("program path");
        }
        const DWORD status = FwpmGetAppIdFromFileName0(path.c_str(), &blob);
        if (status != ERROR_SUCCESS) {
            return FacilityFailure::statusOf("FwpmGetAppIdFromFileName0", status);
        }
        // Handed over at once, so the blob is still freed when a later condition of the same
        // filter fails.
        ids.blobs.push_back(blob);
        out.conditionValue.type = FWP_BYTE_BLOB_TYPE;
        out.conditionValue.byteBlob = blob;
    }
    return std::nullopt;
}

// Translates all conditions before adding anything. One that fails ends the attempt instead of
// being left out, because a filter lacking a condition would match other traffic than the policy
// says.
std::optional<FacilityFailure> addFilter(HANDLE engine, const GUID& sublayer,
                                         const GuardFilter& filter) {
    // Both vectors get their final size here and must not grow later, since conditions point into
    // `addresses`. Each condition has its own slot there, used or not, so one index serves both.
    const std::size_t n = filter.conditions.size();
    std::vector<FWPM_FILTER_CONDITION0> conditions(n);
    std::vector<FWP_BYTE_ARRAY16> addresses(n);
    AppIds ids;
    for (std::size_t i = 0; i < n; ++i) {
        if (auto failed = translate(filter.conditions[i], conditions[i], addresses[i], ids)) {
            return failed;
        }
    }
    // The display name is a pointer to writable text, so this local copy has to live until the
    // filter is added.
    std::wstring name = win::widen(kGuardName);
    FWPM_FILTER0 f{};
    f.displayData.name = name.data();
    f.layerKey = filter.layer == GuardLayer::ConnectV4 ? kLayerConnectV4 : kLayerConnectV6;
    f.subLayerKey = sublayer;
    // The platform takes an 8-bit weight as one of its ranges from 0 to 15; a filter in a higher
    // range is evaluated before those in lower ones of the sublayer.
    f.weight.type = FWP_UINT8;
    f.weight.uint8 = filter.weight;
    f.numFilterConditions = static_cast<UINT32>(n);
    // An empty list is allowed and gives a filter that matches all traffic of its layer.
    f.filterCondition = n ? conditions.data() : nullptr;
    f.action.type = filter.action == GuardAction::Permit ? FWP_ACTION_PERMIT : FWP_ACTION_BLOCK;
    // The filter's id is not asked for, because filters are removed by closing the session and not
    // one by one.
    const DWORD status = FwpmFilterAdd0(engine, &f, nullptr, nullptr);
    if (status != ERROR_SUCCESS) {
        return FacilityFailure::statusOf("FwpmFilterAdd0", status);
    }
    return std::nullopt;
}

// Returns nothing if either path is unavailable, cut off or empty after conversion, so addGuard
// stops instead of building filters around a wrong program.
std::optional<GuardPrograms> programsOfThisHost() {
    std::wstring path(kPathUnits, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), kPathUnits);
    // A path that was cut off is reported with the full buffer size, so a complete one has at most
    // 32767 characters.
    if (n == 0 || n >= kPathUnits) {
        return std::nullopt;
    }
    path.resize(n);
    wchar_t system[kSystemFolderUnits];
    const UINT m = GetSystemDirectoryW(system, kSystemFolderUnits);
    // When the buffer is too small, GetSystemDirectoryW returns the size it needs, which the
    // second test catches.
    if (m == 0 || m >= kSystemFolderUnits) {
        return std::nullopt;
    }
    const std::string host = win::narrow(path);
    const std::string serviceHost = win::narrow(std::wstring(system, m) + L"\\svchost.exe");
    if (host.empty() || serviceHost.empty()) {
        return std::nullopt;
    }
    return guardPrograms(host, '\\', ".exe", serviceHost);
}

// Everything inside the transaction: the sublayer, then every filter in list order.
std::optional<FacilityFailure> addGuard(HANDLE engine) {
    // Made anew for each attempt and then given to each filter, which ties the filters to this
    // sublayer.
    GUID sublayerKey{};
    // A UUID that is only unique on this computer does not count.
    if (const RPC_STATUS made = UuidCreate(&sublayerKey); made != RPC_S_OK) {
        return FacilityFailure::statusOf("UuidCreate", static_cast<std::uint32_t>(made));
    }
    std::wstring name = win::widen(kGuardName);
    FWPM_SUBLAYER0 sublayer{};
    sublayer.subLayerKey = sublayerKey;
    sublayer.displayData.name = name.data();
    sublayer.weight = kGuardSublayerWeight;
    if (const DWORD status = FwpmSubLayerAdd0(engine, &sublayer, nullptr);
        status != ERROR_SUCCESS) {
        return FacilityFailure::statusOf("FwpmSubLayerAdd0", status);
    }
    const auto programs = programsOfThisHost();
    // The sublayer has already been added at this point; the caller's abort takes it back.
    if (!programs) {
        return FacilityFailure::check("paths of the host and the system's service host");
    }
    // The first filter that fails ends the loop, and aborting the transaction drops those added
    // before it, so the list takes effect as a whole or not at all.
    for (const GuardFilter& filter : guardFilters(*programs)) {
        if (auto failed = addFilter(engine, sublayerKey, filter)) {
            return failed;
        }
    }
    return std::nullopt;
}

// Holds the guard up for as long as session_ has an open engine handle. raise() opens a session,
// fills it in one transaction and stores the handle only after the commit; release() closes it.
// There is no locking, so the caller must not run these methods at the same time from several
// threads.
class WfpGuard final : public KillSwitchGuard {
public:
    // A failure to close cannot be reported from here, so a caller who needs to know calls
    // release() first.
    ~WfpGuard() override { release(); }

    bool raise() override {
        failure_.reset();
        // Raising a guard that is already up succeeds without adding a second set of filters.
        if (session_) {
            return true;
        }
        FWPM_SESSION0 session{};
        session.flags = kSessionFlagDynamic;
        // Limits the wait for another session's transaction; when it runs out, beginning ours
        // fails and is reported like other errors.
        session.txnWaitTimeoutInMSec = kGuardTransactionWaitMs;
        HANDLE engine = nullptr;
        DWORD status = FwpmEngineOpen0(nullptr, RPC_C_AUTHN_WINNT, nullptr, &session, &engine);
        if (status != ERROR_SUCCESS) {
            failure_ = FacilityFailure::statusOf("FwpmEngineOpen0", status);
            return false;
        }
        status = FwpmTransactionBegin0(engine, 0);
        const bool begun = status == ERROR_SUCCESS;
        if (!begun) {
            failure_ = FacilityFailure::statusOf("FwpmTransactionBegin0", status);
        } else if (!(failure_ = addGuard(engine))) {
            // Reached only if addGuard returned no failure: the condition above stores its result
            // in failure_ and tests it in one step.
            status = FwpmTransactionCommit0(engine);
            if (status != ERROR_SUCCESS) {
                failure_ = FacilityFailure::statusOf("FwpmTransactionCommit0", status);
            }
        }
        if (failure_) {
            // Closing the dynamic session removes whatever the attempt left.
            if (begun) {
                // Also runs after a failed commit. Its status is ignored so that failure_ keeps
                // the error that came first.
                FwpmTransactionAbort0(engine);
            }
            FwpmEngineClose0(engine);
            return false;
        }
        session_ = engine;
        return true;
    }

    bool release() override {
        failure_.reset();
        if (!session_) {
            return true;
        }
        // If closing fails, session_ is kept, so the guard still counts as up and release() can be
        // tried again.
        if (const DWORD status = FwpmEngineClose0(session_); status != ERROR_SUCCESS) {
            failure_ = FacilityFailure::statusOf("FwpmEngineClose0", status);
            return false;
        }
        session_ = nullptr;
        return true;
    }

    // Tells about the latest raise() or release() only, since both clear it on entry.
    std::optional<FacilityFailure> failure() const override { return failure_; }

private:
    // Null while the guard is down.
    HANDLE session_ = nullptr;
    std::optional<FacilityFailure> failure_;
};

}  // namespace

// The new guard is down: no session is opened before raise(), and destroying the object releases
// it.
std::unique_ptr<KillSwitchGuard> makeKillSwitchGuard() {
    return std::make_unique<WfpGuard>();
}

}  // namespace vamu::host
