#pragma once

#include <string>

#include "framework/reflection/TypeInfo.h"
#include "platform/uuid/Uuid.h"

// A 128-bit identifier in the platform's GUID layout; the unique id of every
// project object. Copies copy the 16 bytes; a default value is nil.
struct qiv_uuid : Qivx::Platform::Guid {
    static void CreateNil(qiv_uuid& uuid);
    // A new random identifier; returns the platform status (0 on success).
    static int Create(qiv_uuid& uuid);
    bool IsNil() const;
    // -1, 0 or 1, ordered by the 32-bit number first.
    static int Compare(const qiv_uuid& a, const qiv_uuid& b);
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case; the text is left
    // as it was when the conversion fails.
    static void ToString(const qiv_uuid& uuid, std::string& text);
    // Returns the platform status, 0 on success; the identifier is unchanged
    // otherwise.
    static int FromString(const std::string& text, qiv_uuid& uuid);
    // Reverses the bytes of the 32-bit number and of each 16-bit number, so
    // that an identifier stored in the other byte order can be recognised;
    // applying it twice restores the value.
    static void SwapByteOrder(const qiv_uuid& uuid, qiv_uuid& swapped);

    friend bool operator==(const qiv_uuid& a, const qiv_uuid& b) { return Compare(a, b) == 0; }
    // The order of Compare, so that identifiers can key an index.
    friend bool operator<(const qiv_uuid& a, const qiv_uuid& b) { return Compare(a, b) < 0; }
};

static_assert(sizeof(qiv_uuid) == 16, "project files store identifiers as 16 bytes");

namespace Qivx {
const TypeInfo& TypeInfoOfUuid();
}
