/*
 * Shows the system's open-file dialog for PNG and JPEG images, owned by the caller's window, and
 * returns the chosen path as a narrow string, or nothing when no file was picked.
 */
#include <windows.h>
#include <commdlg.h>

#include <vector>

#include "host/facilities/picker.h"
#include "host/facilities/windows/wide.h"

namespace vamu::host {

std::optional<std::string> pickImage(void* owner) {
    // Zero-filled, because the dialog reads a name to preselect from this buffer before it writes
    // the result there.
    std::vector<wchar_t> path(32768, L'\0');
    static constexpr wchar_t kFilter[] = L"PNG / JPEG\0*.png;*.jpg;*.jpeg\0\0";
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = static_cast<HWND>(owner);
    dialog.lpstrFilter = kFilter;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) {
        return std::nullopt;  // cancelled or failed
    }
    return win::narrow(std::wstring(path.data()));
}

}  // namespace vamu::host
