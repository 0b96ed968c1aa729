#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Qivx {

// A hash of the text's eight-byte words, which costs far less than a string
// hash for keys that share long beginnings (class and field names, paths).
inline std::uint64_t HashTextWords(std::string_view key)
{
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ key.size();
    std::size_t at = 0;
    auto mix = [&hash](std::uint64_t word) {
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    };
    for (; at + 8 <= key.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + at, 8);
        mix(word);
    }
    if (at < key.size()) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data() + at, key.size() - at);
        mix(word);
    }
    return hash;
}

// Values by short texts, for readers that look one up for every attribute
// of a large file: open addressing over `HashTextWords`.
template <class Value>
class TextKeyTable {
public:
    // Null when the key is absent.
    const Value* Find(std::string_view key) const
    {
        if (slots_.empty())
            return nullptr;
        const std::uint64_t hash = Hash(key);
        for (std::size_t at = hash & Mask();; at = (at + 1) & Mask()) {
            const Slot& slot = slots_[at];
            if (!slot.used)
                return nullptr;
            if (slot.hash == hash && slot.key == key)
                return &slot.value;
        }
    }
    // The first value of a key stays.
    const Value& Insert(std::string_view key, Value value)
    {
        if (const Value* found = Find(key))
            return *found;
        if (2 * (count_ + 1) > slots_.size())
            Grow();
        ++count_;
        return Place(Slot{std::string(key), Hash(key), std::move(value), true}).value;
    }
    std::size_t Size() const { return count_; }

private:
    struct Slot {
        std::string key;
        std::uint64_t hash = 0;
        Value value{};
        bool used = false;
    };

    static std::uint64_t Hash(std::string_view key) { return HashTextWords(key); }
    std::size_t Mask() const { return slots_.size() - 1; }
    Slot& Place(Slot slot)
    {
        std::size_t at = slot.hash & Mask();
        while (slots_[at].used)
            at = (at + 1) & Mask();
        slots_[at] = std::move(slot);
        return slots_[at];
    }
    void Grow()
    {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : 2 * old.size(), Slot{});
        for (Slot& slot : old)
            if (slot.used)
                Place(std::move(slot));
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

} // namespace Qivx
