// Reads a running program's windows through MSAA, as a Windows screen reader
// does, and answers one JSON object per line on standard output.
//
//   tovrelle-msaa-probe.exe PROGRAM.exe
//
// Commands, one per line on standard input:
//   windows      the program's visible top-level windows (title, class, rectangle)
//   walk [TITLE] every object of those windows (or of the one whose title holds TITLE):
//                the client object of each visible window, then its simple elements
//   focus        the window holding the keyboard focus, its object and its get_accFocus
//   mark TEXT    answers {"mark":TEXT}: the focus events printed after it came after it
//   quit
// Focus events (EVENT_OBJECT_FOCUS, out of context) and name and description
// changes of the program are printed as they arrive, with what the object
// they name answers.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <oleacc.h>
#include <tlhelp32.h>

#include <cstdio>
#include <deque>
#include <mutex>
#include <iostream>
#include <string>
#include <vector>

namespace {

DWORD program_pid = 0;

std::string utf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                    out += buffer;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string hex(unsigned long long value) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "0x%llx", value);
    return buffer;
}

// One JSON object under construction.
class Line {
public:
    Line& text(const char* key, const std::string& value) { return raw(key, quoted(value)); }
    Line& number(const char* key, long long value) { return raw(key, std::to_string(value)); }
    Line& raw(const char* key, const std::string& json) {
        body_ += (body_.empty() ? "" : ",") + quoted(key) + ":" + json;
        return *this;
    }
    void print() const {
        std::fputs(("{" + body_ + "}\n").c_str(), stdout);
        std::fflush(stdout);
    }

private:
    std::string body_;
};

std::string window_text(HWND window) {
    wchar_t buffer[1024] = {};
    GetWindowTextW(window, buffer, 1024);
    return utf8(buffer);
}

std::string window_class(HWND window) {
    wchar_t buffer[256] = {};
    GetClassNameW(window, buffer, 256);
    return utf8(buffer);
}

std::string bstr_text(BSTR value) {
    std::string out = value ? utf8(std::wstring(value, SysStringLen(value))) : std::string();
    SysFreeString(value);
    return out;
}

std::string role_text(long role) {
    wchar_t buffer[128] = {};
    GetRoleTextW(static_cast<DWORD>(role), buffer, 128);
    return utf8(buffer);
}

std::string state_list(long state) {
    std::string out = "[";
    for (int bit = 0; bit < 31; ++bit) {
        if (!(state & (1L << bit))) continue;
        wchar_t buffer[128] = {};
        GetStateTextW(1U << bit, buffer, 128);
        out += (out.size() > 1 ? "," : "") + quoted(utf8(buffer));
    }
    return out + "]";
}

// What a screen reader asks of an object or of one of its simple elements.
void describe(Line& line, IAccessible* object, long child) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    BSTR text = nullptr;
    HRESULT hr = object->get_accName(id, &text);
    if (hr == S_OK) line.text("name", bstr_text(text)); else { SysFreeString(text); line.text("name_error", hex(hr)); }
    text = nullptr;
    hr = object->get_accDescription(id, &text);
    if (hr == S_OK) line.text("description", bstr_text(text)); else { SysFreeString(text); line.text("description_error", hex(hr)); }
    text = nullptr;
    hr = object->get_accValue(id, &text);
    if (hr == S_OK) line.text("value", bstr_text(text)); else { SysFreeString(text); line.text("value_error", hex(hr)); }
    VARIANT role;
    VariantInit(&role);
    hr = object->get_accRole(id, &role);
    if (hr == S_OK && role.vt == VT_I4) line.number("role", role.lVal).text("role_text", role_text(role.lVal));
    else line.text("role_error", hex(hr));
    VariantClear(&role);
    VARIANT state;
    VariantInit(&state);
    hr = object->get_accState(id, &state);
    if (hr == S_OK && state.vt == VT_I4) line.number("state", state.lVal).raw("states", state_list(state.lVal));
    else line.text("state_error", hex(hr));
    VariantClear(&state);
}

void describe_focus_child(Line& line, IAccessible* object) {
    VARIANT focus;
    VariantInit(&focus);
    const HRESULT hr = object->get_accFocus(&focus);
    if (hr != S_OK) {
        line.text("focus_error", hex(hr));
    } else if (focus.vt == VT_I4) {
        line.number("focus_child", focus.lVal);
    } else if (focus.vt == VT_DISPATCH) {
        line.text("focus_child", "object");
    } else {
        line.text("focus_child", "none");
    }
    VariantClear(&focus);
}

std::string rect_json(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return "[" + std::to_string(rect.left) + "," + std::to_string(rect.top) + "," + std::to_string(rect.right) + "," +
           std::to_string(rect.bottom) + "]";
}

void walk_window(HWND top, HWND window, int depth) {
    // A screen reader never reaches hidden windows; each question is a call
    // into the program, which answers them one at a time.
    if (!IsWindowVisible(window)) return;
    Line line;
    line.text("kind", "window").text("top", window_text(top)).number("depth", depth)
        .text("hwnd", hex(reinterpret_cast<ULONG_PTR>(window))).text("class", window_class(window))
        .text("text", window_text(window)).number("visible", IsWindowVisible(window) ? 1 : 0)
        .raw("rect", rect_json(window));
    IAccessible* object = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&object));
    std::vector<long> elements;
    if (hr != S_OK || !object) {
        line.text("object_error", hex(hr));
        line.print();
    } else {
        describe(line, object, CHILDID_SELF);
        long count = 0;
        if (object->get_accChildCount(&count) == S_OK) line.number("children", count);
        describe_focus_child(line, object);
        line.print();
        // Simple elements (rows of a list) are child ids, not windows.
        if (count > 0 && count < 10000) {
            std::vector<VARIANT> children(static_cast<size_t>(count));
            long got = 0;
            if (AccessibleChildren(object, 0, count, children.data(), &got) == S_OK || got > 0) {
                for (long i = 0; i < got; ++i) {
                    if (children[static_cast<size_t>(i)].vt == VT_I4) elements.push_back(children[static_cast<size_t>(i)].lVal);
                    VariantClear(&children[static_cast<size_t>(i)]);
                }
            }
        }
        for (const long element : elements) {
            Line item;
            item.text("kind", "element").text("top", window_text(top)).number("depth", depth + 1)
                .text("hwnd", hex(reinterpret_cast<ULONG_PTR>(window))).number("child", element);
            describe(item, object, element);
            item.print();
        }
        object->Release();
    }
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        walk_window(top, child, depth + 1);
}

std::vector<HWND> program_windows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == program_pid && IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void list_windows() {
    for (HWND window : program_windows()) {
        Line()
            .text("kind", "top")
            .text("hwnd", hex(reinterpret_cast<ULONG_PTR>(window)))
            .text("title", window_text(window))
            .text("class", window_class(window))
            .raw("rect", rect_json(window))
            .print();
    }
    Line().text("end", "windows").print();
}

void walk(const std::string& title) {
    for (HWND window : program_windows())
        if (title.empty() || window_text(window).find(title) != std::string::npos) walk_window(window, window, 0);
    Line().text("end", "walk").print();
}

void report_focus() {
    Line line;
    line.text("kind", "focus");
    HWND focused = nullptr;
    for (HWND window : program_windows()) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        if (GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) && info.hwndFocus) {
            focused = info.hwndFocus;
            break;
        }
    }
    if (!focused) {
        line.text("hwnd", "none").print();
        return;
    }
    line.text("hwnd", hex(reinterpret_cast<ULONG_PTR>(focused))).text("class", window_class(focused))
        .text("text", window_text(focused));
    IAccessible* object = nullptr;
    if (AccessibleObjectFromWindow(focused, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object)) == S_OK && object) {
        describe(line, object, CHILDID_SELF);
        VARIANT focus;
        VariantInit(&focus);
        if (object->get_accFocus(&focus) == S_OK && focus.vt == VT_I4 && focus.lVal > 0) {
            line.number("focus_child", focus.lVal);
            Line element;
            describe(element, object, focus.lVal);
            element.text("kind", "focus_element").number("child", focus.lVal).print();
        } else {
            describe_focus_child(line, object);
        }
        VariantClear(&focus);
        object->Release();
    }
    line.print();
}

struct Event {
    const char* kind;
    HWND window;
    LONG object_id;
    LONG child_id;
};
// Events are only noted in the hook: asking the program about them there
// would nest a call to the program inside whatever call is waiting for it.
std::deque<Event> events;

void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object_id, LONG child_id, DWORD, DWORD) {
    if (!window) return;
    const char* kind = event == EVENT_OBJECT_FOCUS               ? "focus_event"
                       : event == EVENT_OBJECT_NAMECHANGE        ? "name_change"
                       : event == EVENT_OBJECT_DESCRIPTIONCHANGE ? "description_change"
                                                                 : nullptr;
    if (!kind) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == program_pid) events.push_back({kind, window, object_id, child_id});
}

void report_event(const Event& event) {
    Line line;
    line.text("kind", event.kind).text("hwnd", hex(reinterpret_cast<ULONG_PTR>(event.window)))
        .text("class", window_class(event.window)).text("text", window_text(event.window))
        .number("object", event.object_id).number("child", event.child_id);
    IAccessible* object = nullptr;
    VARIANT child;
    VariantInit(&child);
    const HRESULT hr = AccessibleObjectFromEvent(event.window, static_cast<DWORD>(event.object_id),
                                                 static_cast<DWORD>(event.child_id), &object, &child);
    if (hr == S_OK && object) {
        describe(line, object, child.vt == VT_I4 ? child.lVal : CHILDID_SELF);
        object->Release();
    } else {
        line.text("object_error", hex(hr));
    }
    VariantClear(&child);
    line.print();
}

void report_events() {
    while (!events.empty()) {
        const Event event = events.front();
        events.pop_front();
        report_event(event);
    }
}

DWORD find_program(const std::wstring& exe) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    DWORD pid = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, exe.c_str()) == 0) pid = entry.th32ProcessID;
    CloseHandle(snapshot);
    return pid;
}

// Standard input is read on its own thread and queued; the commands run on
// the main one, whose message loop also receives the events. (A thread
// message would be lost: the loop a call to the program waits in takes
// every message.)
std::mutex commands_lock;
std::deque<std::string> commands;
HANDLE command_waiting = nullptr;

void queue_command(std::string command) {
    {
        const std::lock_guard<std::mutex> hold(commands_lock);
        commands.push_back(std::move(command));
    }
    SetEvent(command_waiting);
}

DWORD WINAPI read_commands(void*) {
    std::string command;
    while (std::getline(std::cin, command)) {
        if (!command.empty() && command.back() == '\r') command.pop_back();
        queue_command(command);
    }
    queue_command("quit");
    return 0;
}

bool next_command(std::string* command) {
    const std::lock_guard<std::mutex> hold(commands_lock);
    if (commands.empty()) return false;
    *command = commands.front();
    commands.pop_front();
    return true;
}

// False once told to quit.
bool run(const std::string& command) {
    if (command == "quit") return false;
    if (command == "windows") list_windows();
    else if (command == "walk") walk({});
    else if (command.rfind("walk ", 0) == 0) walk(command.substr(5));
    else if (command == "focus") report_focus();
    else if (command.rfind("mark ", 0) == 0) Line().text("mark", command.substr(5)).print();
    else Line().text("error", "unknown command: " + command).print();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: tovrelle-msaa-probe PROGRAM.exe\n", stderr);
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MSG message;
    PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists from here
    const std::wstring exe = wide(argv[1]);
    // The program may still be starting.
    const DWORD deadline = GetTickCount() + 60000;
    while (!(program_pid = find_program(exe)) && GetTickCount() < deadline) Sleep(50);
    if (!program_pid) {
        Line().text("error", "program not found").print();
        return 1;
    }
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, nullptr, on_event, program_pid, 0,
                                         WINEVENT_OUTOFCONTEXT);
    HWINEVENTHOOK changes = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE, nullptr, on_event,
                                            program_pid, 0, WINEVENT_OUTOFCONTEXT);
    Line().text("kind", "ready").number("pid", program_pid).number("hook", hook ? 1 : 0).print();
    command_waiting = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    CreateThread(nullptr, 0, read_commands, nullptr, 0, nullptr);
    bool running = true;
    while (running) {
        report_events();
        std::string command;
        if (next_command(&command)) {
            running = run(command);
            continue;
        }
        const DWORD woke = MsgWaitForMultipleObjects(1, &command_waiting, FALSE, INFINITE, QS_ALLINPUT);
        if (woke != WAIT_OBJECT_0 + 1) continue;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) running = false;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (hook) UnhookWinEvent(hook);
    if (changes) UnhookWinEvent(changes);
    CoUninitialize();
    return 0;
}
