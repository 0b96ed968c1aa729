#pragma once

#include <map>
#include <string>

namespace Qivx::Zel2::QivKestoForge::KfCore {

// The files of the open project that the version check found newer than
// this tool's format or written by an unsupported tool, by path. A save must
// not write over them: the tool cannot write them without damaging data it
// does not understand.
class KfProjectFileMarks {
public:
    // A file of the project folder that the reader does not load (the sound
    // program banks and their material information): a save that wrote it
    // from the tree would replace it with nothing.
    static constexpr int kNotLoaded = 0x1000;
    // A file of the project that is there but could not be read: the tree
    // holds a stand-in or nothing of it, and a save must keep the file.
    static constexpr int kLoadFailed = 0x2000;
    // A file that loaded, but with values that its fields did not take: the
    // tree holds defaults in their place, and a save must keep the file.
    static constexpr int kValueUnread = 0x4000;

    // `flag` is the version check's result (1 or 256), kNotLoaded,
    // kLoadFailed or kValueUnread; other values clear any mark the path had,
    // but kValueUnread: what the read of the file left out stays left out
    // whatever its version.
    void Mark(const std::string& path, int flag);
    // The mark of the path, 0 for none.
    int GetMark(const std::string& path) const;
    bool IsSaveRefused(const std::string& path) const { return GetMark(path) != 0; }
    // The message a save refused for that path reports; empty without a mark.
    std::string GetSaveRefusal(const std::string& path) const;
    void Forget(const std::string& path) { marks_.erase(path); }
    // The file or folder `from` took the name `to` on disk: the marks of it
    // and of everything below it go with it.
    void Move(const std::string& from, const std::string& to);
    void Clear() { marks_.clear(); }
    const std::map<std::string, int>& GetMarks() const { return marks_; }

private:
    std::map<std::string, int> marks_;
};

} // namespace Qivx::Zel2::QivKestoForge::KfCore
