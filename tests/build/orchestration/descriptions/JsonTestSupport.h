#pragma once

#include <map>
#include <string>

// A JSON file read by Python's own parser, so that the tests judge the
// written text as a tool on the game side would.
namespace QivBuildTest {

struct ParsedJson {
    bool parsed = false;
    // Every scalar by its path ("[0].Cue[1].Name"), as Python writes it
    // back: integers without a fraction, reals with their shortest digits,
    // strings quoted; arrays and objects also give their size
    // ("[0].Cue#" = "2", "[0].Cue[0]#" = number of members).
    std::map<std::string, std::string> values;
    // The paths of the objects whose members do not ascend.
    std::string unsortedObjects;

    bool Has(const std::string& path) const { return values.count(path) != 0; }
    std::string At(const std::string& path) const
    {
        const auto found = values.find(path);
        return found != values.end() ? found->second : "<missing>";
    }
};

ParsedJson ParseJsonFile(const std::string& path);

} // namespace QivBuildTest
