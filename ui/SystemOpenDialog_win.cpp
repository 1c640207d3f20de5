// The system's open dialog on Windows: IFileOpenDialog.

#include "ui/SystemOpenDialog.h"

#include <QWidget>

#include <shobjidl.h>
#include <uxtheme.h>
#include <windows.h>

#include <vector>

namespace quorbel {

namespace {

// Releases the held interface when it leaves scope, so every early return below also releases the
// dialog and its items. out() hands over the slot for the creating call to fill.
template <typename T> struct ComPtr {
    T* p = nullptr;
    ~ComPtr() {
        if (p)
            p->Release();
    }
    T** out() { return &p; }
    T* operator->() const { return p; }
};

std::wstring wide(const QString& s) {
    return s.toStdWString();
}

// Returns an empty string when neither name can be obtained. The buffer from GetDisplayName is
// freed with CoTaskMemFree after copying.
QString itemPath(IShellItem* item) {
    // A file-system path where the item has one, else its display name.
    for (SIGDN kind : {SIGDN_FILESYSPATH, SIGDN_NORMALDISPLAY}) {
        PWSTR name = nullptr;
        if (SUCCEEDED(item->GetDisplayName(kind, &name)) && name) {
            const QString result = QString::fromWCharArray(name);
            CoTaskMemFree(name);
            return result;
        }
    }
    return {};
}

} // namespace

std::optional<SystemOpenChoice> runSystemOpenDialog(QWidget* owner, const QStringList& texts,
                                                    const QStringList& patterns, int filterIndex,
                                                    const QString& fileName, bool* available) {
    *available = false;
    // Without visual styles, available stays false and the caller uses its own dialog.
    if (!IsAppThemed())
        return std::nullopt;
    ComPtr<IFileOpenDialog> dialog;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(dialog.out()))))
        return std::nullopt;
    *available = true;

    // The dialog's defaults are read first, so only the named flags change.
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Typed names need not exist; links are followed (no FOS_NODEREFERENCELINKS).
    options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST |
                                                   FOS_NODEREFERENCELINKS);
    options |= FOS_ALLOWMULTISELECT | FOS_FORCEPREVIEWPANEON;
    dialog->SetOptions(options);

    std::vector<std::wstring> names, patternTexts;
    // Pairs texts and patterns up to the shorter list. For example, 3 texts and 2 patterns give 2
    // filters.
    for (qsizetype i = 0; i < texts.size() && i < patterns.size(); ++i) {
        names.push_back(wide(texts[i]));
        patternTexts.push_back(wide(patterns[i]));
    }
    // The specs are built only after both vectors are complete. A later push_back could reallocate
    // and invalidate the c_str pointers.
    std::vector<COMDLG_FILTERSPEC> filter;
    for (std::size_t i = 0; i < names.size(); ++i)
        filter.push_back({names[i].c_str(), patternTexts[i].c_str()});
    dialog->SetFileTypes(static_cast<UINT>(filter.size()), filter.data());
    // The index counts from 1, as in SystemOpenChoice.
    dialog->SetFileTypeIndex(static_cast<UINT>(filterIndex));
    if (!fileName.isEmpty())
        dialog->SetFileName(wide(fileName).c_str());

    const HWND parent = owner ? reinterpret_cast<HWND>(owner->window()->winId()) : nullptr;
    // Any result other than S_OK, a cancel included, gives nullopt while available stays true.
    if (dialog->Show(parent) != S_OK)
        return std::nullopt;
    ComPtr<IShellItemArray> items;
    if (FAILED(dialog->GetResults(items.out())))
        return std::nullopt;
    DWORD count = 0;
    items->GetCount(&count);
    SystemOpenChoice choice;
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IShellItem> item;
        if (SUCCEEDED(items->GetItemAt(i, item.out())))
            choice.files.append(itemPath(item.p));
    }
    // If the dialog cannot report the chosen type, the index stays 1.
    UINT index = 1;
    if (SUCCEEDED(dialog->GetFileTypeIndex(&index)))
        choice.filterIndex = static_cast<int>(index);
    // A dialog that yields no readable items counts as cancelled.
    if (choice.files.isEmpty())
        return std::nullopt;
    return choice;
}

} // namespace quorbel
