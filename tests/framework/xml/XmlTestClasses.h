#pragma once

#include <string>
#include <vector>

#include "framework/objects/Selka2Object.h"

// Classes with the field shapes that the XML writer and reader treat apart,
// beside the shared fixture classes.
namespace QivXmlTest {

class XmlNote : public Qivx::Selka::Selka2Object {
    QIV_SELKA_OBJECT(XmlNote, "QivTest.XmlNote")
public:
    using NotePtr = XmlNote*;
#define QIV_NOTE_VALUE(Type, Name, Default)                    \
    const Type& Get##Name() const { return m##Name; }          \
    void Set##Name(Type value) { m##Name = std::move(value); } \
    Type m##Name = Default;
    // Saved at every value, with a default that is not empty.
    QIV_NOTE_VALUE(std::string, Label, "untitled")
    // Saved at every value, empty by default.
    QIV_NOTE_VALUE(std::string, Comment, "")
    QIV_NOTE_VALUE(int, Level, 1)
    QIV_NOTE_VALUE(int, Hidden, 0)
    QIV_NOTE_VALUE(NotePtr, Link, nullptr)
#undef QIV_NOTE_VALUE

    const int& GetComputed() const { return mLevel; }
    // Its getter fails while `breakFragile` is set, its setter on a
    // negative value. With `crashFragile` the getter throws what no field
    // error covers.
    const int& GetFragile() const;
    void SetFragile(int value);
    int mFragile = 0;
    bool breakFragile = false;
    bool crashFragile = false;
};

// Inherits every field of XmlNote, and none of its renamed keys.
class XmlSubNote : public XmlNote {
    QIV_SELKA_OBJECT(XmlSubNote, "QivTest.XmlSubNote")
};

// Registers these classes and the shared fixture classes once.
void RegisterXmlTestClasses();

// The path of a fixture file of the XML and CSV tests.
std::string FixturePath(const std::string& name);

} // namespace QivXmlTest
