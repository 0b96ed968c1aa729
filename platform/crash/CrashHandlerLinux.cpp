#include "platform/crash/CrashHandler.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Qivx::Platform {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// A report that cannot be finished (the fault left a lock held) must not
// keep the dying process alive: the alarm's default action ends it.
constexpr unsigned kReportSeconds = 30;

CrashCallback gCallback = nullptr;

void OnFatalSignal(int signal, siginfo_t* info, void*)
{
    // The default action first: a second fault while reporting ends the
    // process instead of looping through this handler.
    for (int fatal : kFatalSignals)
        ::signal(fatal, SIG_DFL);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(kReportSeconds);
    if (CrashCallback callback = gCallback) {
        CrashInfo crash;
        crash.signal = signal;
        crash.code = info ? info->si_code : 0;
        crash.address = info ? info->si_addr : nullptr;
        callback(crash);
    }
    ::raise(signal);
}

// The loaded file that holds an address: its path and the distance it was
// loaded at from the addresses its symbol table gives.
struct LoadedFile {
    std::string path;
    std::uintptr_t bias = 0;
};

bool FindLoadedFile(std::uintptr_t address, LoadedFile& found)
{
    struct Search {
        std::uintptr_t address;
        LoadedFile* found;
        bool hit = false;
    } search{address, &found};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) -> int {
            auto& search = *static_cast<Search*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
                if (segment.p_type != PT_LOAD || search.address < begin || search.address - begin >= segment.p_memsz)
                    continue;
                // The program itself comes without a name.
                search.found->path = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "/proc/self/exe";
                search.found->bias = info->dlpi_addr;
                search.hit = true;
                return 1;
            }
            return 0;
        },
        &search);
    return search.hit;
}

// A file's bytes, mapped for as long as the process lives: a report looks up
// a hundred addresses, most of them in one file.
struct MappedElf {
    std::string path;
    const unsigned char* bytes = nullptr;
    std::size_t size = 0;
};

const MappedElf* MapElf(const std::string& path)
{
    static MappedElf last;
    if (last.bytes && last.path == path)
        return &last;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    struct stat status {};
    void* bytes = MAP_FAILED;
    if (::fstat(descriptor, &status) == 0 && status.st_size > static_cast<off_t>(sizeof(ElfW(Ehdr))))
        bytes = ::mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    ::close(descriptor);
    if (bytes == MAP_FAILED)
        return nullptr;
    if (last.bytes)
        ::munmap(const_cast<unsigned char*>(last.bytes), last.size);
    last.path = path;
    last.bytes = static_cast<const unsigned char*>(bytes);
    last.size = static_cast<std::size_t>(status.st_size);
    return &last;
}

// The function of the file's own symbol table (local functions included)
// that holds `offset`, an address less the file's bias. The dynamic symbol
// table names only what a file exports, and the program exports nothing.
bool LookupInSymbolTable(const MappedElf& file, std::uintptr_t offset, std::string& name, std::uintptr_t& value)
{
    const auto within = [&](std::uint64_t at, std::uint64_t size) { return at <= file.size && size <= file.size - at; };
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(file.bytes);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64 ||
        header->e_shentsize != sizeof(ElfW(Shdr)) || !within(header->e_shoff, std::uint64_t{header->e_shnum} * sizeof(ElfW(Shdr))))
        return false;
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(file.bytes + header->e_shoff);
    const ElfW(Sym)* best = nullptr;
    const char* bestName = nullptr;
    for (ElfW(Half) s = 0; s < header->e_shnum; ++s) {
        const ElfW(Shdr)& table = sections[s];
        if (table.sh_type != SHT_SYMTAB || table.sh_entsize != sizeof(ElfW(Sym)) || table.sh_link >= header->e_shnum ||
            !within(table.sh_offset, table.sh_size))
            continue;
        const ElfW(Shdr)& strings = sections[table.sh_link];
        if (!within(strings.sh_offset, strings.sh_size))
            continue;
        const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(file.bytes + table.sh_offset);
        const char* texts = reinterpret_cast<const char*>(file.bytes + strings.sh_offset);
        for (std::size_t i = 0; i < table.sh_size / sizeof(ElfW(Sym)); ++i) {
            const ElfW(Sym)& symbol = symbols[i];
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF ||
                symbol.st_name >= strings.sh_size || offset < symbol.st_value ||
                offset - symbol.st_value >= std::max<ElfW(Xword)>(symbol.st_size, 1))
                continue;
            const char* text = texts + symbol.st_name;
            if (!std::memchr(text, '\0', strings.sh_size - symbol.st_name))
                continue;
            if (!best || symbol.st_value > best->st_value) {
                best = &symbol;
                bestName = text;
            }
        }
    }
    if (!best || !*bestName)
        return false;
    name = bestName;
    value = best->st_value;
    return true;
}

} // namespace

SpareSignalStack::SpareSignalStack()
{
    // Room for the handler's own frames and the callback's report.
    constexpr std::size_t kSize = 1 << 16;
    stack_ = std::malloc(kSize);
    if (stack_ == nullptr)
        return;
    stack_t stack{};
    stack.ss_sp = stack_;
    stack.ss_size = kSize;
    stack_t previous{};
    if (::sigaltstack(&stack, &previous) != 0) {
        std::free(stack_);
        stack_ = nullptr;
        return;
    }
    if ((previous.ss_flags & SS_DISABLE) == 0) {
        previousStart_ = previous.ss_sp;
        previousSize_ = previous.ss_size;
    }
}

SpareSignalStack::~SpareSignalStack()
{
    if (stack_ == nullptr)
        return;
    // Whoever set the earlier one (a sanitizer's runtime) frees it itself.
    stack_t previous{};
    previous.ss_sp = previousStart_;
    previous.ss_size = previousSize_;
    previous.ss_flags = previousStart_ != nullptr ? 0 : SS_DISABLE;
    ::sigaltstack(&previous, nullptr);
    std::free(stack_);
}

void InstallCrashHandler(CrashCallback callback)
{
    gCallback = callback;

    // The installing thread keeps its spare stack for the process's life.
    static SpareSignalStack* installingThread = new SpareSignalStack;
    (void)installingThread;

    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int fatal : kFatalSignals)
        ::sigaction(fatal, &action, nullptr);
}

std::vector<void*> CaptureStackFrames(int maxFrames)
{
    std::vector<void*> frames(maxFrames > 0 ? static_cast<std::size_t>(maxFrames) : 0);
    if (frames.empty())
        return frames;
    const int count = ::backtrace(frames.data(), maxFrames);
    frames.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
    return frames;
}

bool LookupSymbol(void* address, std::string& name, std::uintptr_t& symbolAddress)
{
    std::string mangled;
    Dl_info info{};
    if (::dladdr(address, &info) != 0 && info.dli_sname) {
        mangled = info.dli_sname;
        symbolAddress = reinterpret_cast<std::uintptr_t>(info.dli_saddr);
    } else {
        const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
        LoadedFile file;
        const MappedElf* elf = FindLoadedFile(at, file) ? MapElf(file.path) : nullptr;
        std::uintptr_t value = 0;
        if (!elf || !LookupInSymbolTable(*elf, at - file.bias, mangled, value))
            return false;
        symbolAddress = file.bias + value;
    }
    int status = -1;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    return true;
}

const char* CrashSignalName(int signal)
{
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

} // namespace Qivx::Platform
