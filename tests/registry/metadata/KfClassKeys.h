#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/reflection/TypeInfo.h"

// What the generic metadata tests need to know of a class beyond its
// registration. Each family's test file adds its classes' rows; the tests in
// KfGenericMetaTest.cpp run over them and over every registered class.
namespace QivTest {

struct KfClassKeys {
    const Qivx::TypeInfo& (*type)();
    // The attributes a new object of the class writes besides SelkaName and
    // SelkaType, in any order.
    std::vector<std::string> defaultKeys;
    // Saved keys that the generic filler leaves at their values, each for a
    // reason its row states (a value another field decides, a text the model
    // parses, and so on). References are never filled.
    std::vector<std::string> notFilled = {};
};

// Define one at namespace scope in a family's test file:
//     const QivTest::KfClassKeysRows kCueSheetKeys{{&TypeInfoOf<KfOoCueSheet>, {"BuildCueInfo"}}, ...};
class KfClassKeysRows {
public:
    KfClassKeysRows(std::initializer_list<KfClassKeys> rows);
};

// Every row added so far, in no particular order.
const std::vector<KfClassKeys>& AllClassKeys();
// The row of the class; null when no family gave one.
const KfClassKeys* FindClassKeys(const Qivx::TypeInfo& type);

} // namespace QivTest
