// uia_walk: what a Windows screen reader gets from a window through UI Automation's client side.
//
//   uia_walk.exe TITLE [SECONDS [DEPTH]]
//
// Waits up to SECONDS (default 30) for a top-level window captioned TITLE, then walks its UI
// Automation tree in the raw view, DEPTH levels below the window (default 16), and prints one
// line per element, indented two spaces a level:
//
//   <control type> "<name>" class "<class name>" [value "<value>"]
//
// The class name is the provider's: a Qt provider gives the widget's C++ class, the system's
// window provider the window class. Under wine 8.0 only DEPTH 0 comes back: the first step to a
// child never returns (the program's side waits on itself).
//
// UTF-8 on stdout. Every call that fails is named on stderr with its HRESULT; the exit code is 0
// for a walked tree, 1 when a call failed, 2 for a wrong command line, 3 when no window came.
//
// The node functions of uiautomationcore.dll are not in mingw-w64's import libraries, and its
// uiautomationcoreapi.h does not compile as C++ (a parameter named "new"), so they are declared
// here as the Windows SDK has them and looked up at run time.

#include <windows.h>

#include <oleauto.h>
#include <shellapi.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

namespace {

struct UiaNode;
using HUIANODE = UiaNode*;

enum { kConditionTrue = 0 };
struct UiaConditionRec {
    int kind;
};
enum { kTreeScopeElement = 1, kElementModeFull = 1 };
struct UiaCacheRequestRec {
    UiaConditionRec* viewCondition;
    int scope;
    PROPERTYID* properties;
    int propertyCount;
    PATTERNID* patterns;
    int patternCount;
    int elementMode;
};

using NodeFromHandleFn = HRESULT(WINAPI*)(HWND, HUIANODE*);
using GetPropertyValueFn = HRESULT(WINAPI*)(HUIANODE, PROPERTYID, VARIANT*);
using NavigateFn = HRESULT(WINAPI*)(HUIANODE, int, UiaConditionRec*, UiaCacheRequestRec*,
                                    SAFEARRAY**, BSTR*);
using NodeFromVariantFn = HRESULT(WINAPI*)(VARIANT*, HUIANODE*);
using NodeReleaseFn = BOOL(WINAPI*)(HUIANODE);

struct Api {
    NodeFromHandleFn nodeFromHandle = nullptr;
    GetPropertyValueFn getPropertyValue = nullptr;
    NavigateFn navigate = nullptr;
    NodeFromVariantFn nodeFromVariant = nullptr;
    NodeReleaseFn nodeRelease = nullptr;
};

Api api;
bool failed = false;

template <typename Fn> bool lookUp(HMODULE dll, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
    if (!fn)
        std::fprintf(stderr, "uia_walk: uiautomationcore.dll has no %s\n", name);
    return fn != nullptr;
}

void fault(const char* call, HRESULT hr) {
    std::fprintf(stderr, "uia_walk: %s returned 0x%08lx\n", call, static_cast<unsigned long>(hr));
    failed = true;
}

std::string utf8(const wchar_t* text, UINT length) {
    if (length == 0)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                        nullptr);
    return out;
}

// Names as the documentation of UIA_ControlTypePropertyId gives them, from 50000 on.
const char* const kControlTypes[] = {
    "Button",      "Calendar",    "CheckBox",  "ComboBox",     "Edit",     "Hyperlink",
    "Image",       "ListItem",    "List",      "Menu",         "MenuBar",  "MenuItem",
    "ProgressBar", "RadioButton", "ScrollBar", "Slider",       "Spinner",  "StatusBar",
    "Tab",         "TabItem",     "Text",      "ToolBar",      "ToolTip",  "Tree",
    "TreeItem",    "Custom",      "Group",     "Thumb",        "DataGrid", "DataItem",
    "Document",    "SplitButton", "Window",    "Pane",         "Header",   "HeaderItem",
    "Table",       "TitleBar",    "Separator", "SemanticZoom", "AppBar"};

// The property as text; empty when the element has none (the provider's "not supported" value
// is an IUnknown, as is an empty variant).
std::string property(HUIANODE node, PROPERTYID id, const char* what) {
    VARIANT v;
    VariantInit(&v);
    const HRESULT hr = api.getPropertyValue(node, id, &v);
    std::string out;
    // wine answers E_NOTIMPL for the properties it does not know yet: no value, no fault.
    if (hr == E_NOTIMPL)
        return out;
    if (FAILED(hr)) {
        const std::string call = std::string("UiaGetPropertyValue(") + what + ")";
        fault(call.c_str(), hr);
        return out;
    }
    switch (V_VT(&v)) {
    case VT_BSTR:
        out = utf8(V_BSTR(&v), SysStringLen(V_BSTR(&v)));
        break;
    case VT_I4:
        out = std::to_string(V_I4(&v));
        break;
    case VT_R8: {
        char number[64];
        std::snprintf(number, sizeof number, "%g", V_R8(&v));
        out = number;
        break;
    }
    case VT_BOOL:
        out = V_BOOL(&v) ? "true" : "false";
        break;
    default:
        break;
    }
    VariantClear(&v);
    return out;
}

std::string controlType(HUIANODE node) {
    const std::string id = property(node, UIA_ControlTypePropertyId, "ControlType");
    if (id.empty())
        return "(no control type)";
    const long n = std::strtol(id.c_str(), nullptr, 10) - 50000;
    if (n >= 0 && n < static_cast<long>(std::size(kControlTypes)))
        return kControlTypes[n];
    return "ControlType " + id;
}

// A node the walk holds: one from the window, or one inside the array a navigation returned,
// which owns it.
struct Held {
    HUIANODE node = nullptr;
    SAFEARRAY* owner = nullptr;
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&& o) noexcept : node(o.node), owner(o.owner) { o.node = nullptr, o.owner = nullptr; }
    Held& operator=(Held&& o) noexcept {
        std::swap(node, o.node);
        std::swap(owner, o.owner);
        return *this;
    }
    ~Held() {
        if (owner)
            SafeArrayDestroy(owner);
        else if (node)
            api.nodeRelease(node);
    }
};

// The element `direction` of `from` (FirstChild, NextSibling), or none.
Held navigate(HUIANODE from, NavigateDirection direction, const char* what) {
    UiaConditionRec all{kConditionTrue};
    UiaCacheRequestRec request{&all, kTreeScopeElement, nullptr, 0, nullptr, 0, kElementModeFull};
    SAFEARRAY* data = nullptr;
    BSTR tree = nullptr;
    Held out;
    const HRESULT hr = api.navigate(from, direction, &all, &request, &data, &tree);
    SysFreeString(tree);
    if (FAILED(hr)) {
        fault(what, hr);
        return out;
    }
    if (!data)
        return out;
    out.owner = data;
    LONG index[2] = {0, 0};
    if (SafeArrayGetDim(data) >= 1)
        SafeArrayGetLBound(data, 1, &index[0]);
    if (SafeArrayGetDim(data) >= 2)
        SafeArrayGetLBound(data, 2, &index[1]);
    VARIANT v;
    VariantInit(&v);
    HRESULT got = SafeArrayGetElement(data, index, &v);
    if (SUCCEEDED(got))
        got = api.nodeFromVariant(&v, &out.node);
    // The array keeps its own reference; the copy taken out of it goes.
    VariantClear(&v);
    if (FAILED(got))
        fault("UiaHUiaNodeFromVariant", got);
    return out;
}

int maxDepth = 16;
constexpr int kMaxElements = 2000;
int elements = 0;

void walk(HUIANODE node, int depth) {
    if (++elements > kMaxElements) {
        std::fprintf(stderr, "uia_walk: stopped after %d elements\n", kMaxElements);
        failed = true;
        return;
    }
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    line += controlType(node) + " \"" + property(node, UIA_NamePropertyId, "Name") + "\" class \"" +
            property(node, UIA_ClassNamePropertyId, "ClassName") + "\"";
    std::string value = property(node, UIA_ValueValuePropertyId, "Value.Value");
    if (value.empty())
        value = property(node, UIA_RangeValueValuePropertyId, "RangeValue.Value");
    if (!value.empty())
        line += " value \"" + value + "\"";
    std::printf("%s\n", line.c_str());
    if (depth >= maxDepth)
        return;
    Held child = navigate(node, NavigateDirection_FirstChild, "UiaNavigate(FirstChild)");
    while (child.node && !failed) {
        walk(child.node, depth + 1);
        child = navigate(child.node, NavigateDirection_NextSibling, "UiaNavigate(NextSibling)");
    }
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: uia_walk.exe TITLE [SECONDS [DEPTH]]\n");
        return 2;
    }
    const DWORD seconds = argc >= 3 ? static_cast<DWORD>(wcstoul(argv[2], nullptr, 10)) : 30;
    if (argc == 4)
        maxDepth = static_cast<int>(wcstol(argv[3], nullptr, 10));

    HMODULE dll = LoadLibraryW(L"uiautomationcore.dll");
    if (!dll) {
        std::fprintf(stderr, "uia_walk: no uiautomationcore.dll (error %lu)\n", GetLastError());
        return 1;
    }
    if (!lookUp(dll, "UiaNodeFromHandle", api.nodeFromHandle) ||
        !lookUp(dll, "UiaGetPropertyValue", api.getPropertyValue) ||
        !lookUp(dll, "UiaNavigate", api.navigate) ||
        !lookUp(dll, "UiaHUiaNodeFromVariant", api.nodeFromVariant) ||
        !lookUp(dll, "UiaNodeRelease", api.nodeRelease))
        return 1;

    HWND window = nullptr;
    for (DWORD waited = 0; !window && waited <= seconds * 1000; waited += 100) {
        window = FindWindowW(nullptr, argv[1]);
        if (!window)
            Sleep(100);
    }
    if (!window) {
        std::fprintf(stderr, "uia_walk: no window came in %lu s\n", seconds);
        return 3;
    }

    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(com)) {
        fault("CoInitializeEx", com);
        return 1;
    }
    {
        Held root;
        const HRESULT hr = api.nodeFromHandle(window, &root.node);
        if (FAILED(hr) || !root.node) {
            fault("UiaNodeFromHandle", hr);
        } else {
            walk(root.node, 0);
        }
    }
    std::fflush(stdout);
    CoUninitialize();
    return failed ? 1 : 0;
}
