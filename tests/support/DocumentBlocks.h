#pragma once

#include <string>
#include <vector>

namespace QivTest {

// A fenced block of a Markdown document, as a reader copies it.
struct DocumentBlock {
    std::string section;  // the "## " heading it stands under ("" before the first)
    std::string language; // the word after the opening fence ("sh", "python", "")
    std::string text;     // its lines, each ending in a line feed
};

// The fenced blocks of a document in their order; none when it cannot be read.
std::vector<DocumentBlock> ReadDocumentBlocks(const std::string& path);

} // namespace QivTest
