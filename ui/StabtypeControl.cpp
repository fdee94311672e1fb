/*
 * Builds a row of radio2 buttons from XML templates at run time and turns each button's command
 * into an EventTabtypeControl carrying the button's id. OnCreate loads the control's layout, which
 * holds the row named con. AddItem and Clear work on that row and do nothing while it is missing.
 * Each item is named after its decimal id, and OnItemCommand reads the id back from the sender's
 * name.
 */
#include "StabtypeControl.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <pugixml.hpp>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/WindowMessages.h"

namespace {

constexpr char kRowName[] = "con";

// The two item templates differ only in the left gap and the checked flag: the gap goes
// with the unchecked state. Arguments: id, tip, name (the id again), text.
constexpr char kCheckedItem[] =
    "<radio2 id=\"%1\" size=\"0, -1\" cursor=\"hand\"\t\t\t\tcolorText=\"#D8D8D844\" colorTextPush=\"#D8D8D8\" "
    "font=\"adding:12,bold:1\" align=\"center\" cursor=\"hand\" extend=\"0,0,0,0\" tip=\"%2\" animate=\"1\" "
    "skin=\"skin_tyteselection\" name=\"%3\" weight=\"1\" checked=\"1\"> \t\t\t\t%4</radio2>";
constexpr char kUncheckedItem[] =
    "<radio2 id=\"%1\" size=\"0, -1\" cursor=\"hand\"\t\t\t\tcolorText=\"#D8D8D844\" colorTextPush=\"#D8D8D8\" "
    "font=\"adding:12,bold:1\" align=\"center\" cursor=\"hand\" extend=\"5,0,0,0\" tip=\"%2\" animate=\"1\" "
    "skin=\"skin_tyteselection\" name=\"%3\" weight=\"1\" checked=\"0\"> \t\t\t\t%4</radio2>";

// Item texts go into XML: their markup characters must stay text.
QString Escape(const QString& text)
{
    return text.toHtmlEscaped();
}

// Decimal, as the C library reads it: blanks, a sign, digits up to the first other
// character; no digits give 0.
int32_t DecimalValue(const QString& text)
{
    std::string s = text.toStdString();
    errno = 0;
    // strtol stops at the first character that is not a digit: "12abc" gives 12, and "abc" gives
    // 0.
    long v = std::strtol(s.c_str(), nullptr, 10);
    // Where long is wider than 32 bits, out-of-range values clamp: "5000000000" gives INT32_MAX.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

} // namespace

StabtypeControl::StabtypeControl()
{
    GetEventSet()->AddEvent(EventTabtypeControl::EventID, EventTabtypeControl::GetClassName());
}

int StabtypeControl::OnCreate()
{
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    // The result is kept for GetCreateResult; a missing application, resource or root node all
    // give E_FAIL_RESULT.
    if (!app || !app->LoadXmlDocument(doc, QStringLiteral("tabtype_control"), QStringLiteral("LAYOUT"))) {
        createResult_ = E_FAIL_RESULT;
        return createResult_;
    }
    pugi::xml_node node = doc.child("tabtypecontrol");
    if (!node) {
        createResult_ = E_FAIL_RESULT;
        return createResult_;
    }
    SWindow::CreateChildren(node);
    createResult_ = 0;
    return 0;
}

void StabtypeControl::AddItem(int32_t id, const QString& text, bool checked)
{
    SWindow* row = FindChildByName(QLatin1String(kRowName));
    if (!row)
        return;
    QString number = QString::number(id);
    // The text fills both the tip and the content, escaped each time: "A<B" becomes "A&lt;B", so
    // the XML still parses.
    QString xml = QString::fromUtf8(checked ? kCheckedItem : kUncheckedItem)
                      .arg(number, Escape(text), number, Escape(text));
    row->CreateChildren(xml);
    // The new item is found by its id as name; if the found child is not a radio2, no command is
    // subscribed.
    SWindow* item = FindChildByName(number);
    if (!item || !item->IsClass(QStringLiteral("radio2")))
        return;
    item->SubscribeEvent(EventCmd::EventID, [this](EventArgs* e) { return OnItemCommand(e); });
}

void StabtypeControl::AddItem(int32_t id, const std::u16string& text, bool checked)
{
    AddItem(id, QString::fromStdU16String(text), checked);
}

void StabtypeControl::Clear()
{
    SWindow* row = FindChildByName(QLatin1String(kRowName));
    if (!row)
        return;
    row->DestroyAllChildren();
    row->RequestRelayout();
    row->update();
}

bool StabtypeControl::OnItemCommand(EventArgs* e)
{
    auto* args = dynamic_cast<WindowEventArgs*>(e);
    SWindow* sender = args ? args->sender : nullptr;
    // A sender that is missing or not a window gives id 0.
    int32_t id = sender ? DecimalValue(sender->GetName()) : 0;
    EventTabtypeControl event(this);
    event.itemId = id;
    FireEvent(event);
    return true;
}
