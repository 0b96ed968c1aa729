// The Python 3.11 script plug-in: embeds the interpreter and runs scripts as
// "__main__" on the calling thread. Scripts reach the program through the
// built-in module "qivkfapi", whose request(json_text) hands one JSON
// request to the program's callback and returns the reply text.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "script/IKfApiImplEngine.h"

#if defined(_WIN32)
#define QIV_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QIV_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// The same size as the script server's reply buffer.
constexpr int kReplyCapacity = 4 * 1024 * 1024;

std::string JsonQuoted(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            quoted += "\\\"";
            break;
        case '\\':
            quoted += "\\\\";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                quoted += escape;
            } else {
                quoted += c;
            }
        }
    }
    return quoted + "\"";
}

// str(object) as UTF-8; empty when it cannot be had.
std::string TextOf(PyObject* object)
{
    if (!object)
        return {};
    PyObject* text = PyObject_Str(object);
    if (!text) {
        PyErr_Clear();
        return {};
    }
    const char* bytes = PyUnicode_AsUTF8(text);
    std::string result = bytes ? bytes : "";
    if (!bytes)
        PyErr_Clear();
    Py_DECREF(text);
    return result;
}

class PythonEngine final : public IKfApiImplEngine {
public:
    void Reserved0() override {}
    const char* GetText1() override { return "Python"; }
    const char* GetText2() override
    {
        // "3.11.2 (main, ...) [GCC ...]": the version is the first word.
        version_ = Py_GetVersion();
        version_ = version_.substr(0, version_.find(' '));
        return version_.c_str();
    }
    void Reserved3() override {}
    void Initialize() override;
    void Finalize() override;
    bool IsInitialized() override { return initialized_; }
    void Reserved7() override {}
    void RunScript(const char* localPath, const char* utf8Path, IScriptDebugger* debugger) override;
    void Reserved9() override {}
    void SetModuleFolder(const char* localFolder) override;
    void SetRequestCallback(KfApiRequestCallback callback, void* context) override
    {
        callback_ = callback;
        context_ = context;
    }

    // qivkfapi.request; called with the interpreter's lock held.
    PyObject* Request(const char* text);
    // Raises KeyboardInterrupt in the running script, on another thread.
    void Interrupt();

private:
    bool AddModule();
    void AddToPath(const std::string& folder, bool first);
    void RemoveFromPath(const std::string& folder);
    // Prints what the script raised; the failure text, or empty when the
    // script only asked to exit with success.
    std::string TakeScriptError();
    // A failed script fails the run: the program counts failed requests.
    void ReportFailure(const std::string& text);

    KfApiRequestCallback callback_ = nullptr;
    void* context_ = nullptr;
    std::string version_;
    std::string moduleFolder_;
    bool initialized_ = false;
    PyThreadState* mainThread_ = nullptr;
    // The interpreter's id of the thread running a script, 0 while none
    // does; written with the interpreter's lock held.
    unsigned long scriptThread_ = 0;
    // The running script was told to stop: its KeyboardInterrupt is no
    // failure of its own.
    std::atomic<bool> interrupted_{false};
};

PythonEngine gEngine;

PyObject* RequestFunction(PyObject*, PyObject* arguments)
{
    const char* text = nullptr;
    if (!PyArg_ParseTuple(arguments, "s:request", &text))
        return nullptr;
    return gEngine.Request(text);
}

PyMethodDef gMethods[] = {
    {"request", &RequestFunction, METH_VARARGS,
     "request(json_text) -> str\n\nSends one JSON request to the program and returns its JSON reply."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef gModule = {
    PyModuleDef_HEAD_INIT, "qivkfapi", "The program's script interface.", -1, gMethods,
    nullptr,               nullptr,    nullptr,                           nullptr,
};

void PythonEngine::Initialize()
{
    if (initialized_)
        return;
    PyConfig config;
    PyConfig_InitPythonConfig(&config);
    // The program handles its own interrupts, and its arguments are not
    // the interpreter's.
    config.install_signal_handlers = 0;
    config.parse_argv = 0;
    PyStatus status = PyStatus_Ok();
#ifdef QIV_PYTHON_HOME
    // The library's own installation, not whichever python is first on the
    // search path.
    if (!std::getenv("PYTHONHOME"))
        status = PyConfig_SetBytesString(&config, &config.home, QIV_PYTHON_HOME);
#endif
    if (!PyStatus_Exception(status))
        status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) {
        std::fprintf(stderr, "The Python interpreter cannot start: %s\n", status.err_msg ? status.err_msg : "");
        return;
    }
    initialized_ = true;
    if (!AddModule())
        PyErr_Print();
    if (!moduleFolder_.empty())
        AddToPath(moduleFolder_, false);
    // Scripts take the lock again on whichever thread runs them.
    mainThread_ = PyEval_SaveThread();
}

void PythonEngine::Finalize()
{
    if (!initialized_)
        return;
    PyEval_RestoreThread(mainThread_);
    mainThread_ = nullptr;
    Py_FinalizeEx();
    initialized_ = false;
}

bool PythonEngine::AddModule()
{
    PyObject* module = PyModule_Create(&gModule);
    if (!module)
        return false;
    PyObject* modules = PyImport_GetModuleDict();
    const bool added = PyDict_SetItemString(modules, "qivkfapi", module) == 0;
    Py_DECREF(module);
    return added;
}

void PythonEngine::AddToPath(const std::string& folder, bool first)
{
    PyObject* path = PySys_GetObject("path");
    PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
    if (path && entry && PyList_Check(path)) {
        const int contained = PySequence_Contains(path, entry);
        if (contained == 0 || first)
            first ? PyList_Insert(path, 0, entry) : PyList_Append(path, entry);
    }
    Py_XDECREF(entry);
    PyErr_Clear();
}

void PythonEngine::RemoveFromPath(const std::string& folder)
{
    PyObject* path = PySys_GetObject("path");
    PyObject* entry = PyUnicode_DecodeFSDefault(folder.c_str());
    if (path && entry && PyList_Check(path) && PyList_Size(path) > 0) {
        PyObject* head = PyList_GetItem(path, 0);
        if (head && PyObject_RichCompareBool(head, entry, Py_EQ) == 1)
            PySequence_DelItem(path, 0);
    }
    Py_XDECREF(entry);
    PyErr_Clear();
}

void PythonEngine::SetModuleFolder(const char* localFolder)
{
    moduleFolder_ = localFolder ? localFolder : "";
    if (!initialized_ || moduleFolder_.empty())
        return;
    const PyGILState_STATE state = PyGILState_Ensure();
    AddToPath(moduleFolder_, false);
    PyGILState_Release(state);
}

PyObject* PythonEngine::Request(const char* text)
{
    if (!callback_) {
        PyErr_SetString(PyExc_RuntimeError, "No request callback is installed.");
        return nullptr;
    }
    // One buffer per call: other script threads may ask at the same time.
    const std::unique_ptr<char[]> reply(new char[kReplyCapacity]);
    reply[0] = '\0';
    const KfApiRequestCallback callback = callback_;
    void* const context = context_;
    int length = 0;
    Py_BEGIN_ALLOW_THREADS
    length = callback(context, text, static_cast<int>(std::strlen(text)), reply.get(), kReplyCapacity);
    Py_END_ALLOW_THREADS
    if (length < 0)
        length = 0;
    if (length >= kReplyCapacity)
        length = kReplyCapacity - 1;
    return PyUnicode_DecodeUTF8(reply.get(), length, "replace");
}

void PythonEngine::Interrupt()
{
    if (!initialized_)
        return;
    const PyGILState_STATE state = PyGILState_Ensure();
    if (scriptThread_ != 0) {
        interrupted_ = true;
        PyThreadState_SetAsyncExc(scriptThread_, PyExc_KeyboardInterrupt);
    }
    PyGILState_Release(state);
}

std::string PythonEngine::TakeScriptError()
{
    // The program says that it was interrupted.
    if (interrupted_.load() && PyErr_ExceptionMatches(PyExc_KeyboardInterrupt)) {
        PyErr_Clear();
        return {};
    }
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) {
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        PyObject* name = type ? PyObject_GetAttrString(type, "__name__") : nullptr;
        std::string summary = TextOf(name);
        Py_XDECREF(name);
        PyErr_Clear();
        if (const std::string message = TextOf(value); !message.empty())
            summary += ": " + message;
        PyErr_Restore(type, value, traceback);
        PyErr_Print();
        return "The script raised " + summary;
    }
    // PyErr_Print would end the whole program on SystemExit.
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* code = value ? PyObject_GetAttrString(value, "code") : nullptr;
    PyErr_Clear();
    std::string failure;
    if (code && code != Py_None) {
        if (PyLong_Check(code)) {
            const long number = PyLong_AsLong(code);
            PyErr_Clear();
            if (number != 0)
                failure = "The script exited with code " + std::to_string(number) + ".";
        } else {
            const std::string text = TextOf(code);
            std::fprintf(stderr, "%s\n", text.c_str());
            failure = "The script exited: " + text;
        }
    }
    Py_XDECREF(code);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return failure;
}

void PythonEngine::ReportFailure(const std::string& text)
{
    std::fflush(stderr);
    if (!callback_)
        return;
    const std::string request =
        R"({"request":{"module":"python","function":"stderr","arguments":{"message":)" + JsonQuoted(text) + "}}}";
    const std::unique_ptr<char[]> reply(new char[kReplyCapacity]);
    const KfApiRequestCallback callback = callback_;
    void* const context = context_;
    Py_BEGIN_ALLOW_THREADS
    callback(context, request.c_str(), static_cast<int>(request.size()), reply.get(), kReplyCapacity);
    Py_END_ALLOW_THREADS
}

void PythonEngine::RunScript(const char* localPath, const char* utf8Path, IScriptDebugger*)
{
    if (!initialized_ || !localPath || !utf8Path) {
        std::fprintf(stderr, "The Python interpreter is not running: the script does not run.\n");
        ReportFailure("The Python interpreter is not running.");
        return;
    }
    const PyGILState_STATE state = PyGILState_Ensure();
    std::string failure;
    scriptThread_ = PyThread_get_thread_ident();
    interrupted_ = false;

    // As "python script.py" would: argv holds the path, the script's folder
    // comes first on the import path, and the script is a fresh "__main__".
    std::string folder = utf8Path;
    const std::string::size_type slash = folder.find_last_of("/\\");
    folder = slash == std::string::npos ? std::string(".") : folder.substr(0, slash == 0 ? 1 : slash);
    PyObject* argv = Py_BuildValue("[s]", utf8Path);
    if (argv) {
        PySys_SetObject("argv", argv);
        Py_DECREF(argv);
    }
    AddToPath(folder, true);
    PyObject* modules = PyImport_GetModuleDict();
    PyObject* previousMain = PyDict_GetItemString(modules, "__main__");
    Py_XINCREF(previousMain);
    PyObject* main = PyModule_New("__main__");
    PyObject* globals = main ? PyModule_GetDict(main) : nullptr;
    PyObject* file = PyUnicode_FromString(utf8Path);
    if (!globals || !file || PyDict_SetItemString(globals, "__file__", file) != 0
        || PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0
        || PyDict_SetItemString(modules, "__main__", main) != 0) {
        failure = TakeScriptError();
    } else if (FILE* script = std::fopen(localPath, "rb")) {
        PyObject* result = PyRun_FileExFlags(script, utf8Path, Py_file_input, globals, globals, 1, nullptr);
        if (result)
            Py_DECREF(result);
        else
            failure = TakeScriptError();
    } else {
        std::fprintf(stderr, "Cannot open the script \"%s\".\n", utf8Path);
        failure = std::string("Cannot open the script \"") + utf8Path + "\".";
    }
    Py_XDECREF(file);
    if (previousMain) {
        PyDict_SetItemString(modules, "__main__", previousMain);
        Py_DECREF(previousMain);
    } else {
        PyDict_DelItemString(modules, "__main__");
    }
    Py_XDECREF(main);
    PyErr_Clear();
    RemoveFromPath(folder);
    if (!failure.empty())
        ReportFailure(failure);
    scriptThread_ = 0;
    // One that came after the script's last line is dropped with it.
    if (interrupted_.load())
        PyThreadState_SetAsyncExc(PyThread_get_thread_ident(), nullptr);
    PyGILState_Release(state);
}

} // namespace

extern "C" QIV_PLUGIN_EXPORT IKfApiImplEngine* GetKfApiImplEngineProc() { return &gEngine; }

extern "C" QIV_PLUGIN_EXPORT void InterruptKfApiScript() { gEngine.Interrupt(); }
