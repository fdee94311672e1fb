#pragma once

#include <vector>

#include <QVariantAnimation>

#include "Window.h"

// "page": one page of a tab control, with its title.
class STabPage final : public SWindow {
    SOUI_CLASS_NAME(STabPage, SWindow, "page")

public:
    const QString& GetTitle() const { return title_; }

protected:
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;

private:
    QString title_;
    int iconIndex_ = 0;
};

// "tabctrl": pages of which only the selected one shows, under (or beside) a strip of
// tabs that tabHeight="0" hides. With animateSteps set, a change of page slides the new
// page in over that many steps of about 10 ms.
class STabCtrl final : public SWindow {
    SOUI_CLASS_NAME(STabCtrl, SWindow, "tabctrl")

public:
    STabCtrl();

    int GetCurSel() const { return curSel_; }
    bool SetCurSel(int index);
    bool SetCurSel(const QString& pageName);
    int GetItemCount() const;
    STabPage* GetItem(int index) const;
    bool IsAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
    void SetAnimateSteps(int steps) { animateSteps_ = steps; }

protected:
    SWindow* CreateChildFromXml(const pugi::xml_node& element) override;
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    void UpdateChildrenPosition() override;
    QSize MeasureContent(int innerWidth, int innerHeight) override;
    void DrawContent(QPainter& painter) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::vector<STabPage*> Pages() const;
    QRect PageRect() const;
    QRect TabRect(int index) const;
    void ShowOnly(int index);
    void OnAnimationStep(const QVariant& value);
    void OnAnimationEnd();

    int curSel_ = 0;
    int prevSel_ = -1;
    int tabWidth_ = -1;
    int tabHeight_ = -1;
    int tabInterSize_ = 0;
    int tabPos_ = 0;
    QString tabAlign_ = QStringLiteral("top");
    ISkinObj* tabSkin_ = nullptr;
    int animateSteps_ = 0;
    int animateType_ = 0;
    QEasingCurve curve_ = QEasingCurve::Linear;
    QVariantAnimation animation_;
};
