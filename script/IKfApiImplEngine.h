#pragma once

// The contract between the program and a script plug-in library. The
// library is compiled separately, so this header stands alone (no Qt, no
// other project header) and the order of the virtual operations is part of
// the contract: each table slot is fixed, and the slots that the program
// never calls are held by placeholders.

// The debugger hooks that the program hands to every script run.
class IScriptDebugger {
public:
    virtual ~IScriptDebugger() = default;
    virtual const char* GetFileName() = 0;
    virtual bool GetFlagD() = 0;
    virtual bool GetFlagA() = 0;
    virtual bool GetFlagB() = 0;
    virtual bool GetFlagC() = 0;
    virtual void SetFlagA(unsigned char value) = 0;
    virtual void SetFlagB(unsigned char value) = 0;
    virtual void SetFlagC(unsigned char value) = 0;
    virtual bool ReturnsFalse() = 0;
    virtual void InvokeFirstCallback(void* first, void* second, void* third) = 0;
    virtual void InvokeSecondCallback(void* first, int second, void* third) = 0;
    virtual void DoesNothing() = 0;
    virtual void InvokeThirdCallback(void* first, void* second, void* third) = 0;
};

// Answers one JSON request of a running script: the reply goes into `reply`
// (at most `capacity` bytes with its closing NUL) and its length without the
// NUL is returned. The third argument is not used.
using KfApiRequestCallback = int (*)(void* context, const char* request, int unused, char* reply, int capacity);

// The engine that a script plug-in library hands out; the library owns it.
class IKfApiImplEngine {
public:
    virtual void Reserved0() = 0;
    // Two short texts that name the engine; read once after loading.
    virtual const char* GetText1() = 0;
    virtual const char* GetText2() = 0;
    virtual void Reserved3() = 0;
    virtual void Initialize() = 0;
    virtual void Finalize() = 0;
    virtual bool IsInitialized() = 0;
    virtual void Reserved7() = 0;
    // Runs one script on the calling thread and returns when it has ended.
    // The path comes twice: in the local 8-bit encoding and as UTF-8.
    virtual void RunScript(const char* localPath, const char* utf8Path, IScriptDebugger* debugger) = 0;
    virtual void Reserved9() = 0;
    // The folder of the modules that scripts import, in the local 8-bit
    // encoding.
    virtual void SetModuleFolder(const char* localFolder) = 0;
    virtual void SetRequestCallback(KfApiRequestCallback callback, void* context) = 0;

protected:
    // Not virtual: a virtual destructor would take table slots. The library
    // destroys its own engine.
    ~IKfApiImplEngine() = default;
};

// The library's entry point, exported with C linkage.
using GetKfApiImplEngineProcFunction = IKfApiImplEngine* (*)();
constexpr const char* kGetKfApiImplEngineProcName = "GetKfApiImplEngineProc";

// A library may also export this, with C linkage: called on any thread other
// than the script's while a script runs, it makes the script stop as soon as
// it can (Ctrl+C or SIGTERM reached the program); a library without it lets
// the script run to its end.
using InterruptKfApiScriptFunction = void (*)();
constexpr const char* kInterruptKfApiScriptName = "InterruptKfApiScript";
