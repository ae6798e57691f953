// The Winsock registered I/O (RIO) extension, declared from the Windows documentation
// (mswsock.h of the Windows SDK) because the mingw-w64 headers lack it. The function table is
// fetched at run time with WSAIoctl(SIO_GET_MULTIPLE_EXTENSION_FUNCTION_POINTER).
#pragma once

#include <mswsock.h>
#include <winsock2.h>
#include <ws2ipdef.h>
#include <ws2tcpip.h>

namespace vamu::awg::rio {

using BufferId = struct BufferIdOpaque*;
using CompletionQueue = struct CompletionQueueOpaque*;
using RequestQueue = struct RequestQueueOpaque*;

const BufferId kInvalidBufferId = reinterpret_cast<BufferId>(static_cast<ULONG_PTR>(0xFFFFFFFF));
const CompletionQueue kInvalidCompletionQueue = nullptr;
const RequestQueue kInvalidRequestQueue = nullptr;
constexpr ULONG kCorruptCompletionQueue = 0xFFFFFFFF;
constexpr DWORD kFlagRegisteredIo = 0x100;  // WSA_FLAG_REGISTERED_IO
constexpr DWORD kMsgCommitOnly = 0x08;      // RIO_MSG_COMMIT_ONLY
constexpr DWORD kMsgDefer = 0x02;           // RIO_MSG_DEFER
// SIO_GET_MULTIPLE_EXTENSION_FUNCTION_POINTER = _WSAIORW(IOC_WS2, 36)
constexpr DWORD kGetMultipleExtensionFunctionPointer = IOC_INOUT | IOC_WS2 | 36;
// WSAID_MULTIPLE_RIO
const GUID kMultipleRioId = {
    0x8509e081, 0x96dd, 0x4005, {0xb1, 0x65, 0x9e, 0x2e, 0xe8, 0xc7, 0x9e, 0x3f}};

// UDP segmentation and receive coalescing (Windows 10 2004 and later; ws2ipdef.h of the SDK).
// A system without them refuses the options with WSAENOPROTOOPT or WSAEINVAL.
constexpr int kUdpSendMessageSize = 2;       // UDP_SEND_MSG_SIZE: a send's segment size
constexpr int kUdpRecvMaxCoalescedSize = 3;  // UDP_RECV_MAX_COALESCED_SIZE
constexpr int kUdpCoalescedInfo = 3;         // UDP_COALESCED_INFO: a receive's segment size

// Control data of registered I/O (RIO_CMSG_BUFFER): the total length, then control messages,
// each a WSACMSGHDR and its data, from RIO_CMSG_BASE_SIZE on.
struct ControlBuffer {
    ULONG totalLength;
};
constexpr ULONG kControlBaseSize = WSA_CMSGHDR_ALIGN(sizeof(ControlBuffer));

struct Buf {
    BufferId bufferId;
    ULONG offset;
    ULONG length;
};

struct Result {
    LONG status;
    ULONG bytesTransferred;
    ULONGLONG socketContext;
    ULONGLONG requestContext;
};

enum NotificationType { kEventCompletion = 1, kIocpCompletion = 2 };

struct NotificationCompletion {
    NotificationType type;
    union {
        struct {
            HANDLE eventHandle;
            BOOL notifyReset;
        } event;
        struct {
            HANDLE iocpHandle;
            PVOID completionKey;
            PVOID overlapped;
        } iocp;
    };
};

struct FunctionTable {
    DWORD cbSize;
    BOOL(WINAPI* receive)(RequestQueue, Buf*, ULONG, DWORD, PVOID);
    BOOL(WINAPI* receiveEx)(RequestQueue, Buf*, ULONG, Buf*, Buf*, Buf*, Buf*, DWORD, PVOID);
    BOOL(WINAPI* send)(RequestQueue, Buf*, ULONG, DWORD, PVOID);
    BOOL(WINAPI* sendEx)(RequestQueue, Buf*, ULONG, Buf*, Buf*, Buf*, Buf*, DWORD, PVOID);
    VOID(WINAPI* closeCompletionQueue)(CompletionQueue);
    CompletionQueue(WINAPI* createCompletionQueue)(DWORD, NotificationCompletion*);
    RequestQueue(WINAPI* createRequestQueue)(SOCKET, ULONG, ULONG, ULONG, ULONG, CompletionQueue,
                                             CompletionQueue, PVOID);
    ULONG(WINAPI* dequeueCompletion)(CompletionQueue, Result*, ULONG);
    VOID(WINAPI* deregisterBuffer)(BufferId);
    INT(WINAPI* notify)(CompletionQueue);
    BufferId(WINAPI* registerBuffer)(PCHAR, DWORD);
    BOOL(WINAPI* resizeCompletionQueue)(CompletionQueue, DWORD);
    BOOL(WINAPI* resizeRequestQueue)(RequestQueue, DWORD, DWORD);
};

// The system fills these in, so a field out of place would corrupt memory silently; the sizes
// below are those of the SDK's structures on 64-bit Windows.
#ifdef _WIN64
static_assert(sizeof(Buf) == 16);
static_assert(sizeof(Result) == 24);
static_assert(sizeof(NotificationCompletion) == 32);
static_assert(sizeof(FunctionTable) == 8 + 13 * sizeof(void*));
#endif

}  // namespace vamu::awg::rio
