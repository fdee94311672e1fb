#pragma once

#include <map>
#include <memory>

#include <QMargins>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRect;

// A skin draws one frame of its picture into a rectangle. Frames are picked by the state
// of the control showing it; a frame the skin does not have is drawn as frame 0, so that
// a control never vanishes because its skin has fewer frames than it has states.
class ISkinObj {
public:
    virtual ~ISkinObj() = default;
    virtual const char* GetObjectClass() const = 0;
    virtual bool IsClass(const QString& name) const { return name == QLatin1String(GetObjectClass()); }

    // Applies one attribute of the skin's element; false when unknown.
    virtual bool SetAttribute(const QString& name, const QString& value);
    virtual void Draw(QPainter& painter, const QRect& rect, int frame, qreal opacity = 1.0) const = 0;
    // The size of one frame.
    virtual QSize GetSkinSize() const = 0;
    virtual int GetStates() const { return states_; }

    const QString& GetName() const { return name_; }
    int ClampFrame(int frame) const { return frame >= 0 && frame < GetStates() ? frame : 0; }

protected:
    QString name_;
    int states_ = 1;
};

// "imglist": the picture cut into `states` equal frames, side by side (stacked with
// vertical="1"), each stretched over the target unless autoFit="0".
class SSkinImgList : public ISkinObj {
public:
    static const char* GetClassName() { return "imglist"; }
    const char* GetObjectClass() const override { return GetClassName(); }

    bool SetAttribute(const QString& name, const QString& value) override;
    void Draw(QPainter& painter, const QRect& rect, int frame, qreal opacity = 1.0) const override;
    QSize GetSkinSize() const override;

    // The picture, decoded when it is first asked for (a skin no window draws is never
    // decoded); its size is known from the file's header before that.
    const QPixmap& GetImage() const;
    void SetImage(const QPixmap& image);
    bool IsDecoded() const { return decoded_; }
    QRect FrameRect(int frame) const;

protected:
    // The whole picture's size, without decoding it.
    QSize ImageSize() const;

    QString src_;
    mutable QPixmap image_;
    mutable bool decoded_ = true;
    bool vertical_ = false;
    bool tile_ = false;
    bool autoFit_ = true;
};

// "imgframe": an image list whose frames are nine-patches with the border `margin`.
class SSkinImgFrame final : public SSkinImgList {
public:
    static const char* GetClassName() { return "imgframe"; }
    const char* GetObjectClass() const override { return GetClassName(); }
    bool IsClass(const QString& name) const override { return name == QLatin1String(GetClassName()) || SSkinImgList::IsClass(name); }

    bool SetAttribute(const QString& name, const QString& value) override;
    void Draw(QPainter& painter, const QRect& rect, int frame, qreal opacity = 1.0) const override;

protected:
    QMargins margin_;
};

// Draws a nine-patch: the corners at their size, the edges and the centre stretched.
void DrawNinePatch(QPainter& painter, const QRect& target, const QPixmap& image, const QRect& source,
                   const QMargins& margin);

// The skins known by name: the program's table, the toolkit's system skins, a window's
// private ones.
class SSkinPool final {
public:
    void Add(std::unique_ptr<ISkinObj> skin);
    ISkinObj* Get(const QString& name) const;
    size_t Size() const { return skins_.size(); }

private:
    std::map<QString, std::unique_ptr<ISkinObj>> skins_;
};
