#include "tests/support/DocumentBlocks.h"

#include <fstream>

namespace QivTest {

std::vector<DocumentBlock> ReadDocumentBlocks(const std::string& path)
{
    std::vector<DocumentBlock> blocks;
    std::ifstream in(path);
    std::string section;
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (inBlock) {
            if (line.rfind("```", 0) == 0)
                inBlock = false;
            else
                blocks.back().text += line + '\n';
        } else if (line.rfind("```", 0) == 0) {
            blocks.push_back({section, line.substr(3), {}});
            inBlock = true;
        } else if (line.rfind("## ", 0) == 0) {
            section = line;
        }
    }
    return blocks;
}

} // namespace QivTest
