#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include <QString>
#include <pugixml.hpp>

class SItemPanel;

// Told by an adapter that its data changed.
class ILvDataSetObserver {
public:
    virtual ~ILvDataSetObserver() = default;
    virtual void OnChanged() = 0;
    virtual void OnInvalidated() = 0;
    virtual void OnItemChanged(int position) = 0;
};

// What a list or tile view asks of the object that holds its items: how many there are,
// and to fill an item window (from the view's item template the first time the window is
// used). Reference counted: one reference when made.
class ILvAdapter {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual void RegisterDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual void UnregisterDataSetObserver(ILvDataSetObserver* observer) = 0;
    virtual int GetCount() = 0;
    virtual void GetView(int position, SItemPanel* item, pugi::xml_node xmlTemplate) = 0;
    virtual int GetItemViewType(int position, unsigned state) = 0;
    virtual int GetViewTypeCount() = 0;
    virtual bool IsEmpty() = 0;
    virtual uint64_t GetItemData(int position) = 0;
    virtual QString GetItemDesc(int position) = 0;
    virtual void InitByTemplate(pugi::xml_node xmlTemplate) = 0;

protected:
    virtual ~ILvAdapter() = default;
};

// The usual base of adapters: reference count, observers, and defaults of one view type.
class SAdapterBase : public ILvAdapter {
public:
    long AddRef() override { return ++refs_; }
    long Release() override;
    void RegisterDataSetObserver(ILvDataSetObserver* observer) override;
    void UnregisterDataSetObserver(ILvDataSetObserver* observer) override;
    int GetItemViewType(int, unsigned) override { return 0; }
    int GetViewTypeCount() override { return 1; }
    bool IsEmpty() override { return GetCount() <= 0; }
    uint64_t GetItemData(int) override { return 0; }
    QString GetItemDesc(int) override { return {}; }
    void InitByTemplate(pugi::xml_node) override {}

    void NotifyDataSetChanged();
    void NotifyDataSetInvalidated();
    void NotifyItemDataChanged(int position);

protected:
    SAdapterBase() = default;
    ~SAdapterBase() override = default;

private:
    std::atomic<long> refs_{1};
    std::vector<ILvDataSetObserver*> observers_;
};
