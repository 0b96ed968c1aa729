#pragma once

#include <cstdint>

// Intrusive doubly linked lists of the connectors' items. An item embeds
// its links and belongs to at most one list; inconsistencies are reported
// through the runtime's error report and the operation goes on (an append)
// or changes nothing (a removal).

class QivListItem {
public:
    QivListItem() = default;
    QivListItem(const QivListItem&) = delete;
    QivListItem& operator=(const QivListItem&) = delete;

    // Finalises, then deletes the item.
    virtual void Release();
    virtual ~QivListItem() = default;
    virtual bool Initialize() { return true; }
    virtual void Finalize() {}

    QivListItem* next = nullptr;
    QivListItem* previous = nullptr;
};

class QivList {
public:
    QivList() = default;
    QivList(const QivList&) = delete;
    QivList& operator=(const QivList&) = delete;

    // Links the item after the tail.
    void Append(QivListItem* item);
    // Unlinks the item and clears its links.
    void Remove(QivListItem* item);
    QivListItem* Head() const { return head_; }
    QivListItem* Tail() const { return tail_; }
    std::int32_t Count() const { return count_; }

private:
    QivListItem* tail_ = nullptr;
    QivListItem* head_ = nullptr;
    std::int32_t count_ = 0;
};
