// The node page: tiles of the node list, the node choice and the refresh.
#include "MainDlg.h"

#include "app/App.h"
#include "app/NotifyEvents.h"
#include "core/ConnectMage.h"
#include "service/ManageNetWork.h"
#include "service/records/NodeListResult.h"
#include "ui/NodeAdapter.h"
#include "ui/UiText.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/Window.h"

using service::CManageNetWork;

// The rows are checked from the top, and the first row has no lower bound. For example, -5 and 0
// take the first row, 100 takes the second, and 500 or more takes the last.
LoadLabel LoadLabelFor(int32_t users)
{
    // The ranges leave gaps (29–30, 150–151, 200–201); rows are tried in order and the
    // last one takes what no other holds.
    if (users < 29)
        return {u"空闲", "#6aa84f"};
    if (users >= 31 && users <= 149)
        return {u"正常", "#6aa84f"};
    if (users >= 152 && users <= 199)
        return {u"繁忙", "#7c7c7c"};
    if (users >= 202 && users <= 499)
        return {u"拥挤", "#696969"};
    return {u"维护", "#696969"};
}

// The callers use page 0 for home and page 1 for the node list.
void CMainDlg::SelectPage(int page)
{
    if (auto* tabs = FindChildByName2<STabCtrl>("tabmain")) {
        tabs->SetCurSel(page);
        tabs->Invalidate();
    }
}

void CMainDlg::ShowNodePage()
{
    SelectPage(1);
    if (SWindow* list = FindChildByName("nodeList"))
        list->SetFocus();
}

void CMainDlg::ShowHomePage()
{
    SelectPage(0);
}

void CMainDlg::FillNodeItem(int32_t position, SWindow* item)
{
    // A tile is filled only while a node list and the adapter exist.
    CApp* app = CApp::getSingletonPtr();
    if (!adapter_ || !app || !app->GetNodeList() || !item)
        return;
    std::string name;
    int32_t users = 0;
    {
        // Name and count are copied under the lock, and widgets are touched after it is released.
        // A position past the list's end leaves the tile as it was, which can happen when the list
        // shrank after the count was set.
        auto lock = app->ReadRecords();
        const auto& nodes = app->GetNodeList()->nodes;
        if (position < 0 || static_cast<size_t>(position) >= nodes.size())
            return;
        name = nodes[static_cast<size_t>(position)].name;
        users = nodes[static_cast<size_t>(position)].online_users;
    }
    if (SWindow* label = item->FindChildByName("servername"))
        label->SetWindowText(FromUtf8(name));
    if (SWindow* load = item->FindChildByName("serverms")) {
        LoadLabel l = LoadLabelFor(users);
        load->SetWindowText(QString::fromUtf16(l.text));
        load->SetAttribute("colorText", l.color);
    }
}

void CMainDlg::ItemRClick(int32_t position)
{
    CApp* app = CApp::getSingletonPtr();
    if (!app || !app->GetNodeList())
        return;
    std::string name;
    {
        // The node name is copied under the lock and then used after it is released.
        auto lock = app->ReadRecords();
        const auto& nodes = app->GetNodeList()->nodes;
        if (position < 0 || static_cast<size_t>(position) >= nodes.size())
            return;
        name = nodes[static_cast<size_t>(position)].name;
    }
    SelectPage(0);
    // The name is handed to the connection manager before the connect is posted; it is also stored
    // as the chosen node so ShowNodeName picks it up.
    if (connect_) {
        connect_->SetNodeName(name);
        connect_->PostConnect();
    }
    app->SetChosenNode(name);
    ShowNodeName();
}

void CMainDlg::RefreshNodes()
{
    // refreshing_ allows one request at a time; OnEventNodeList clears it when the reply arrives.
    if (refreshing_)
        return;
    // The view is emptied first, so tiles of the old list are not drawn while the new one loads.
    if (adapter_)
        adapter_->SetCount(0);
    if (CManageNetWork* manager = CManageNetWork::Instance())
        manager->PostNodeList();
    refreshing_ = true;
    SetText("refresh_status", QStringLiteral("正在刷新节点..."));
    SetText("text_touch", QStringLiteral("正在刷新节点..."));
}

void CMainDlg::OnEventNodeList(EventArgs* e)
{
    if (!e->IsClass(EventNodeList::GetClassName()))
        return;
    const NotifyPayload* payload = PayloadOf(e);
    const QString text = FromWide(payload->text);
    // The same event answers a user refresh (refreshing_ set) and the fetch that follows login.
    // Only the fetch after login goes on to request the version.
    if (payload->NotifyEventCode == service::kServiceOk) {
        if (refreshing_) {
            SetText("refresh_status", QStringLiteral("更新完成.."));
            SetText("text_touch", QStringLiteral("更新完成..."));
            refreshing_ = false;
        } else {
            SetConnectUi(true, QStringLiteral("获取节点成功.."), false);
            if (CManageNetWork* manager = CManageNetWork::Instance())
                manager->PostVersion();
        }
        CApp* app = CApp::getSingletonPtr();
        if (adapter_ && app && app->GetNodeList()) {
            size_t count;
            {
                // The count is read under the lock and handed to the adapter after release,
                // because SetCount makes the view refill tiles through FillNodeItem, which takes
                // the lock again.
                auto lock = app->ReadRecords();
                count = app->GetNodeList()->nodes.size();
            }
            adapter_->SetCount(static_cast<int32_t>(count));
        }
        return;
    }
    if (refreshing_) {
        SetText("refresh_status", text);
        SetText("text_touch", text);
        refreshing_ = false;
    }
    // The failure is the list's, not the connection's: the switch shows what the
    // connection is, so that the next press does what it shows.
    SetConnectUi(true, text, connect_ && connect_->GetState() != CConnectMage::kDisconnected);
}
