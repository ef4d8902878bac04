// The column header of the report list: paints every column itself (flat
// background, hover and pressed looks), carries a check box in the first
// column that checks or unchecks every listed file, marks the sorted column
// with an arrow, and keeps columns at least 80 pixels wide while dragging.
// The box is a Tab stop of its own: the focus is a frame around it, Space
// presses it as a click does.
#pragma once

#include <QFont>
#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <vector>

namespace FileSelCtrl {

// The report list as its header sees it.
class IHeaderOwner {
public:
    virtual ~IHeaderOwner() = default;
    virtual void CheckAll(bool checked) = 0;
    virtual void SortByColumn(bool ascending, int column) = 0;
};

class CHeaderCtrlEx : public QHeaderView {
public:
    static constexpr int kMinColumnWidth = 80;
    static constexpr int kLineColor = 0xECECEC;  // (236, 236, 236)

    struct HeaderItem {
        int column = 0;
        int hover = 0;  // 0 none, 1 mouse over, 2 pressed, 3 entered with the button down
        int sort = 0;   // 0 none, 1 after the first click, 2 after the second
        int check = 1;  // 1 unchecked, 3 checked
        bool hasCheckBox = false;
        bool sortable = true;
        QString caption;
    };

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);
    void SetOwner(IHeaderOwner* owner) { owner_ = owner; }

    void AddItem(const QString& caption, int column, bool hasCheckBox, bool sortable);
    // New captions in column order; the font is built again from the skin.
    void SetItemTexts(const QStringList& captions);
    // The first column with a check box takes the state (when available).
    void SetCheckState(int state);
    // Unavailable: the box shows unchecked and clicks press the column instead.
    void SetCheckAvailable(bool available);
    void EnableChecks(bool enable) { checksEnabled_ = enable; }
    void ClearSortMark();
    // The first call fixes the height at once; later calls only store it.
    void SetHeight(int height);

    int CheckState() const;
    const HeaderItem* Item(int column) const;
    int ItemCount() const { return static_cast<int>(items_.size()); }
    // The check box square of a column (header coordinates).
    QRect CheckBoxRect(int column) const;

    // Header font from the skin: points at the screen's vertical resolution.
    static QFont SkinFont();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    QSize sizeHint() const override;

private:
    enum class Event { kMove, kDown, kUp, kLeave };
    // Whether the item's box answers a press now; pressing it checks or
    // unchecks every listed file.
    bool CanCheck(const HeaderItem& item) const;
    void PressCheckBox(HeaderItem& item);
    HeaderItem* CheckBoxItem();
    // Runs the event over every sortable item; the clicked column (or -1).
    int RunEvent(Event event, QPoint pos, bool buttonDown, bool& changed);
    QRect SectionRect(int column) const;
    void DrawItem(QPainter& painter, const HeaderItem& item, const QRect& rect) const;

    IHeaderOwner* owner_ = nullptr;
    std::vector<HeaderItem> items_;
    bool checksEnabled_ = false;
    bool checkAvailable_ = true;
    int fixedHeight_ = -1;
    bool pressInItem_ = false;
};

}  // namespace FileSelCtrl
