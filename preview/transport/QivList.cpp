#include "preview/transport/QivList.h"

#include "runtime/base/QivErr.h"

void QivListItem::Release()
{
    Finalize();
    delete this;
}

void QivList::Append(QivListItem* item)
{
    if (item == nullptr)
        return;
    if (count_ != 0) {
        if (item->next != nullptr || item->previous != nullptr)
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009051102:QivList: Internal Error2");
        item->previous = tail_;
        item->next = nullptr;
        if (tail_ != nullptr)
            tail_->next = item;
        tail_ = item;
    } else {
        if (head_ != nullptr)
            qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009051103:QivList: Internal Error3");
        item->previous = nullptr;
        item->next = nullptr;
        head_ = item;
        tail_ = item;
    }
    ++count_;
}

void QivList::Remove(QivListItem* item)
{
    if (item == nullptr || (item->next == nullptr && item->previous == nullptr && head_ != item)) {
        qivErr_Notify(QIV_ERR_LEVEL_ERROR, "E2009051105:QivList: Internal Error5");
        return;
    }
    if (head_ == item)
        head_ = item->next;
    if (tail_ == item)
        tail_ = item->previous;
    if (item->previous != nullptr)
        item->previous->next = item->next;
    if (item->next != nullptr)
        item->next->previous = item->previous;
    item->next = nullptr;
    item->previous = nullptr;
    --count_;
}
