/*
 * Reference counting and observer notification for adapters. Observers are kept without
 * duplicates, and each notification walks a copy, so an observer that unregisters in its callback
 * does not disturb the loop.
 */
#include "Adapter.h"

#include <algorithm>

long SAdapterBase::Release()
{
    // At zero the object deletes itself, so it must not be touched after the final Release.
    long left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

void SAdapterBase::RegisterDataSetObserver(ILvDataSetObserver* observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void SAdapterBase::UnregisterDataSetObserver(ILvDataSetObserver* observer)
{
    std::erase(observers_, observer);
}

void SAdapterBase::NotifyDataSetChanged()
{
    auto observers = observers_;
    for (ILvDataSetObserver* o : observers)
        o->OnChanged();
}

void SAdapterBase::NotifyDataSetInvalidated()
{
    auto observers = observers_;
    for (ILvDataSetObserver* o : observers)
        o->OnInvalidated();
}

void SAdapterBase::NotifyItemDataChanged(int position)
{
    auto observers = observers_;
    for (ILvDataSetObserver* o : observers)
        o->OnItemChanged(position);
}
