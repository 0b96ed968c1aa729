#include "framework/objects/Selka2UniquePath.h"

#include <vector>

#include "framework/objects/Selka2Object.h"
#include "framework/objects/Selka2Tree.h"
#include "framework/utilities/SplitString.h"

namespace Qivx::Selka {

namespace {

// Splits "Name:N" into the name and N; false without a decimal suffix.
bool SplitUniqueName(const std::string& component, std::string& name, int& earlier)
{
    const std::size_t colon = component.rfind(':');
    if (colon == std::string::npos || colon + 1 == component.size() || component.size() - colon > 10)
        return false;
    earlier = 0;
    for (std::size_t i = colon + 1; i < component.size(); ++i) {
        if (component[i] < '0' || component[i] > '9')
            return false;
        earlier = earlier * 10 + (component[i] - '0');
    }
    name = component.substr(0, colon);
    return true;
}

Selka2Object* FindChildByUniqueName(Selka2Object* node, const std::string& component)
{
    std::string name;
    int earlier = 0;
    if (SplitUniqueName(component, name, earlier)) {
        for (Selka2Object* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            if (child->GetName() == name && earlier-- == 0)
                return child;
        }
    }
    return FindChildByName(node, component);
}

} // namespace

std::string StripUniqueSuffixes(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    bool inSuffix = false;
    for (char c : text) {
        if (c == '/')
            inSuffix = false;
        else if (c == ':')
            inSuffix = true;
        if (!inSuffix)
            result += c;
    }
    return result;
}

Selka2Object* FindObjectByUniquePath(Selka2Object* start, const std::string& path)
{
    if (!start || path.empty())
        return nullptr;
    std::vector<std::string> components;
    SplitString(path.front() == '/' ? path.substr(1) : path, "/", components, true);
    if (components.empty())
        return nullptr;
    std::size_t first = components.front() == start->GetName() ? 1 : 0;
    Selka2Object* current = start;
    for (std::size_t i = first; i < components.size() && current; ++i) {
        if (components[i] == "..")
            current = current->GetParent();
        else
            current = FindChildByUniqueName(current, components[i]);
    }
    return current;
}

} // namespace Qivx::Selka
