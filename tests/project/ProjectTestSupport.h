#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QTemporaryDir>

#include "framework/objects/Selka2Object.h"
#include "project/core/KfCoreManager.h"
#include "tests/support/FileEdits.h"

namespace Qivx::Selka {
class Selka2Object;
}

namespace QivTest {

// The user whose settings file the sample project holds.
inline constexpr const char* kSampleUser = "sample";

// The sample project folder of the repository.
std::string SampleProjectFolder();

// A core manager whose log lines are kept, in a test program whose class
// registries are filled once and whose user is kSampleUser.
class ProjectTestContext {
public:
    ProjectTestContext();
    ~ProjectTestContext();

    Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager& Core() { return core_; }
    const std::vector<std::pair<int, std::string>>& Lines() const { return lines_; }
    void ClearLines() { lines_.clear(); }
    // The lines of that level, in order.
    std::vector<std::string> LinesOfLevel(int level) const;
    bool HasLine(int level, const std::string& text) const;
    // Every line of level 3 or 4, one per line.
    std::string Problems() const;

private:
    Qivx::Zel2::QivKestoForge::KfCore::KfCoreManager core_;
    std::vector<std::pair<int, std::string>> lines_;
};

// A copy of the sample project in a temporary folder; the project file path.
std::string CopySampleProject(const QTemporaryDir& folder);

// The text of a field as the file holds it: the registered field's text, or
// the element's extra attribute when the class does not register the key.
std::string FileValue(Qivx::Selka::Selka2Object* object, const std::string& key);

// A new object of class T with that name, appended under the parent.
template <class T>
T* AddChild(Qivx::Selka::Selka2Object* parent, const std::string& name)
{
    auto* object = new T();
    object->SetName(name);
    Qivx::Selka::AppendChild(parent, object);
    return object;
}

// The objects' names, in order.
template <class T>
std::vector<std::string> Names(const std::vector<T*>& objects)
{
    std::vector<std::string> names;
    for (T* object : objects)
        names.push_back(object->GetName());
    return names;
}

// Writes the sample project (files and materials) into the folder.
void WriteSampleProject(const std::string& folder);

} // namespace QivTest
