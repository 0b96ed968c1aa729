#pragma once

#include <string>

namespace Qivx::Selka {

class Selka2Object;

// Unique paths tell same-named siblings apart: a name that N earlier siblings
// share gets the suffix ":N" (Selka2Object::GetUniqueName).

// The text without the suffixes: "/Sheet:1/Cue:2" gives "/Sheet/Cue".
std::string StripUniqueSuffixes(const std::string& text);

// As FindObjectByPath, but a component "Name:N" names the sibling that N
// earlier siblings named Name precede; a component without a suffix names
// the first sibling of that name.
Selka2Object* FindObjectByUniquePath(Selka2Object* start, const std::string& path);

} // namespace Qivx::Selka
