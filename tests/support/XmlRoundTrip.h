#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Qivx::Selka {
class Selka2Object;
}

namespace QivTest {

// Writes `object` with its subtree as an XML object-tree file, reads the file
// back and compares, object by object, the type, the name, the extra
// attributes, the children and every saved field: by text (a number's text
// tells it from every other), and a reference as a placeholder named by the
// path it was written with. The tree read and
// its placeholders are freed. `written`, when given, receives the file.
::testing::AssertionResult XmlRoundTrip(Qivx::Selka::Selka2Object* object, std::string* written = nullptr);

// Frees the reference placeholders that a reader left in the fields of the
// tree under `root` (objects held by reference that stand in no tree).
void DeletePlaceholders(Qivx::Selka::Selka2Object* root);

std::string ReadFileBytes(const std::string& path);
// The names of the entries of the folder, sorted.
std::vector<std::string> SortedEntryNames(const std::string& folder);

} // namespace QivTest
