/*
 * Builds the window's controls on Qt widgets and applies design properties to them. Attach makes
 * each control's widget, and _SetProperties stores every design property, applies it, then runs
 * AfterDesign. RectControl keeps the design geometry, the resize anchoring and the tab-page
 * membership; each subclass handles its own property names and passes the rest down to
 * RectControl. StaticText and ProgressBar repaint through PacedUpdate, which allows one update per
 * 16 ms frame and keeps a shared list of pending updates. TabPanel shows only the controls of its
 * current page and takes file drops, and Timer runs only between Opened and Closed.
 */
#include "Controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cmath>
#include <optional>

#include "FileType.h"
#include "FolderItem.h"
#include "Picture.h"
#include "QtText.h"

namespace kolvane {
namespace {

// std::get throws std::bad_variant_access when a property holds a value of another type, so a
// mistyped design value fails here instead of being converted.
const String& TextOf(const PropValue& v) { return std::get<String>(v); }
std::int32_t IntOf(const PropValue& v) { return std::get<std::int32_t>(v); }
bool BoolOf(const PropValue& v) { return std::get<bool>(v); }

}  // namespace

// ---- Control

Control::~Control() = default;

// Owner and name are set before CreateWidget runs. The widget may be null, as Timer's is, and a
// null widget is then neither named nor given properties.
void Control::Attach(Window& owner, std::string_view name, QWidget* parent) {
  owner_ = &owner;
  name_ = std::string(name);
  widget_ = CreateWidget(parent);
  if (widget_) widget_->setObjectName(QString::fromStdString(name_));
}

// Each value goes into design_ before it is applied, so an ApplyProperty that reads other names
// through Design() sees this value and every earlier one in the block. ApplyFont and the
// StaticText alignment depend on this. AfterDesign runs once, after the whole block.
void Control::_SetProperties(const DesignBlock& block) {
  for (const auto& [name, value] : block) {
    design_.Set(name, value);
    ApplyProperty(name, value);
  }
  AfterDesign();
}

void Control::ApplyProperty(std::string_view, const PropValue&) {}

void Control::Opened() { Raise("Open"); }

// Used where a control cannot work without its widget, such as a Timer. It throws
// NilObjectException instead of dereferencing null.
QWidget* Control::RequireWidget() const {
  if (!widget_) throw NilObjectException("control " + name_ + " has no widget");
  return widget_.data();
}

// ---- PacedUpdate

namespace {
// One display frame, about sixty updates a second.
constexpr std::chrono::milliseconds kFrame{16};

// These updates have a frame-end timer pending. RunWaiting flushes them all at once.
std::vector<PacedUpdate*>& Waiting() {
  static std::vector<PacedUpdate*> waiting;
  return waiting;
}
}  // namespace

PacedUpdate::PacedUpdate(std::function<void()> update) : update_(std::move(update)) {}

// A destroyed update leaves the list, so RunWaiting never calls into it.
PacedUpdate::~PacedUpdate() { std::erase(Waiting(), this); }

// The list is copied first because each Run erases itself from Waiting(), and erasing from the
// list being walked would break the iteration.
void PacedUpdate::RunWaiting() {
  const std::vector<PacedUpdate*> waiting = Waiting();
  for (PacedUpdate* p : waiting) p->Run();
}

// A pending timer already covers this request, and the update reads the control's state only when
// it runs. Example: the last run was at t=0 and a request comes at t=5 ms, so the timer is set for
// 11 ms and later requests before then return at once. ceil keeps the timer from firing before the
// frame has ended.
void PacedUpdate::Request(const QWidget* widget) {
  if (frameEnd_ && frameEnd_->isActive()) return;  // the frame's end brings it
  const auto now = std::chrono::steady_clock::now();
  if (!widget->isVisible() || now - last_ >= kFrame) {
    Run();
    return;
  }
  // The timer is made on the first deferred request. It is its own context object, so the
  // connection goes away with it.
  if (!frameEnd_) {
    frameEnd_ = std::make_unique<QTimer>();
    frameEnd_->setSingleShot(true);
    QObject::connect(frameEnd_.get(), &QTimer::timeout, frameEnd_.get(), [this] { Run(); });
  }
  frameEnd_->start(std::chrono::ceil<std::chrono::milliseconds>(last_ + kFrame - now));
  Waiting().push_back(this);
}

// Running at once stops any scheduled run and removes it from the list, so one request never
// brings two updates. The time is stamped before the update, so the pacing counts from when the
// update starts.
void PacedUpdate::Run() {
  if (frameEnd_) frameEnd_->stop();
  std::erase(Waiting(), this);
  last_ = std::chrono::steady_clock::now();
  update_();
}

// ---- RectControl

void RectControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width,
                            std::int32_t height) {
  // All four values are stored first, so the control is placed once and not four times.
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Place();
}

void RectControl::SetEnabled(bool enabled) {
  enabled_ = enabled;
  if (QWidget* w = Widget()) w->setEnabled(enabled);
}

void RectControl::SetVisible(bool visible) {
  visible_ = visible;
  UpdateShown();
}

void RectControl::SetTextSize(float size) {
  textSize_ = size;
  ApplyFont();
}

// Unit 0 is the framework's default: sizes in pixels, as a point was on the original
// screens.
void RectControl::SetTextUnit(std::int32_t) {}

// Each call appends, so a type name given twice appears twice. RequireWidget throws for a control
// without a widget.
void RectControl::AcceptFileDrop(const String& typeName) {
  acceptedTypes_.push_back(typeName);
  RequireWidget()->setAcceptDrops(true);
  OnAcceptFileDrop();
}

// Each edge or size is placed with the current values of the others. The lock flags only matter to
// FollowWindowResize. The font names reapply the whole font from Design(), which already holds the
// new value.
void RectControl::ApplyProperty(std::string_view name, const PropValue& v) {
  if (name == "Left") {
    left_ = IntOf(v);
    Place();
  } else if (name == "Top") {
    top_ = IntOf(v);
    Place();
  } else if (name == "Width") {
    width_ = IntOf(v);
    Place();
  } else if (name == "Height") {
    height_ = IntOf(v);
    Place();
  } else if (name == "Enabled") {
    SetEnabled(BoolOf(v));
  } else if (name == "Visible") {
    SetVisible(BoolOf(v));
  } else if (name == "LockLeft") {
    lockLeft_ = BoolOf(v);
  } else if (name == "LockTop") {
    lockTop_ = BoolOf(v);
  } else if (name == "LockRight") {
    lockRight_ = BoolOf(v);
  } else if (name == "LockBottom") {
    lockBottom_ = BoolOf(v);
  } else if (name == "TabPanelIndex") {
    tabPanelIndex_ = IntOf(v);
  } else if (name == "TextFont" || name == "Bold" || name == "Italic" || name == "Underline") {
    ApplyFont();
  } else if (name == "HelpTag") {
    if (QWidget* w = Widget()) w->setToolTip(ToQString(TextOf(v)));
  }
}

// InitialParent must name a TabPanel of the owning window, and anything else throws. The widget is
// moved into the panel's widget, which is why Place subtracts the panel's position.
void RectControl::AfterDesign() {
  const String parent = Design().Text("InitialParent");
  if (!parent.IsEmpty() && Owner()) {
    auto* panel = dynamic_cast<TabPanel*>(Owner()->FindControl(parent.Bytes()).get());
    if (!panel) throw NilObjectException("no panel " + parent.Bytes());
    panel_ = panel;
    if (QWidget* w = Widget()) w->setParent(panel->Widget());
    panel->AddPageControl(this);
  }
  Place();
  UpdateShown();
}

void RectControl::ApplyFont() {
  QWidget* w = Widget();
  if (!w) return;
  QFont f = w->font();
  // An empty family keeps the widget's current family.
  const String family = Design().Text("TextFont");
  // "System" is the platform's own user-interface font.
  if (!family.IsEmpty() && !(family == String("System"))) f.setFamily(ToQString(family));
  f.setBold(Design().Bool("Bold"));
  f.setItalic(Design().Bool("Italic"));
  f.setUnderline(Design().Bool("Underline"));
  // A size of 0 or less keeps the widget's size. Otherwise the size is rounded to whole pixels, so
  // 11.5 becomes 12.
  if (textSize_ > 0) f.setPixelSize(static_cast<int>(std::lround(textSize_)));
  w->setFont(f);
}

// Design coordinates are relative to the window. Example: a control at left 30 on a panel whose
// Left is 10 is moved to x=20 inside the panel.
void RectControl::Place() {
  QWidget* w = Widget();
  if (!w) return;
  std::int32_t x = left_, y = top_;
  if (panel_) {
    x -= panel_->Left();
    y -= panel_->Top();
  }
  // The design fixes each control's size. Telling the toolkit so also spares a layout
  // request to the parent at every change of a label's text.
  w->setFixedSize(width_, height_);
  w->move(x, y);
}

// Example with dx=+20: locked left and right, the control widens by 20; locked right only, it
// moves 20 to the right; not locked right, it stays as it is. The vertical case works the same way
// with dy.
void RectControl::FollowWindowResize(std::int32_t dx, std::int32_t dy) {
  if (lockRight_) {
    if (lockLeft_) width_ += dx;
    else left_ += dx;
  }
  if (lockBottom_) {
    if (lockTop_) height_ += dy;
    else top_ += dy;
  }
  Place();
}

// tabPanelIndex_ counts pages from 1 while the panel's Value counts from 0, so page index 1 shows
// when Value is 0. A control outside any panel follows visible_ alone.
void RectControl::UpdateShown() {
  QWidget* w = Widget();
  if (!w) return;
  const bool pageInFront = !panel_ || panel_->Value() == tabPanelIndex_ - 1;
  w->setVisible(visible_ && pageInFront);
}

// ---- StaticText

StaticText::StaticText()
    : shown_([this] {
        // The text is read when the update runs, not when it was asked for, so a paced repaint
        // always shows the latest text.
        if (auto* label = static_cast<QLabel*>(Widget())) label->setText(ToQString(text_));
      }) {}

QWidget* StaticText::CreateWidget(QWidget* parent) {
  auto* label = new QLabel(parent);
  // Plain text keeps markup characters in a label from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

void StaticText::SetText(const String& text) {
  text_ = text;
  shown_.Request(RequireWidget());
}

void StaticText::ApplyProperty(std::string_view name, const PropValue& v) {
  // The widget is required before any property name is looked at, so a missing widget throws even
  // for names handled further down.
  auto* label = static_cast<QLabel*>(RequireWidget());
  if (name == "Text") {
    SetText(TextOf(v));
  } else if (name == "TextAlign" || name == "Multiline") {
    const std::int32_t align = Design().Int("TextAlign");
    const bool multiline = Design().Bool("Multiline");
    // Design alignment 1 centres, 2 aligns right, and any other value aligns left. A multiline
    // label is top-aligned and wraps its words.
    const Qt::Alignment h = align == 1 ? Qt::AlignHCenter : align == 2 ? Qt::AlignRight : Qt::AlignLeft;
    label->setAlignment(h | (multiline ? Qt::AlignTop : Qt::AlignVCenter));
    label->setWordWrap(multiline);
  } else if (name == "TextColor") {
    // The colour is set as the palette's window-text role, which QLabel uses for its text.
    const Color c = std::get<Color>(v);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
    label->setPalette(p);
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// ---- PushButton

namespace {

// A push button that leaves Return to its window, which presses the button that has the
// focus or else the default one, and has the window redraw the default as the focus moves.
class PushButtonWidget : public QPushButton {
 public:
  PushButtonWidget(PushButton* owner, QWidget* parent) : QPushButton(parent), owner_(owner) {}

 protected:
  // Ignoring the key passes the event on to the parent, so the window decides which button Return
  // presses.
  void keyPressEvent(QKeyEvent* e) override {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
      e->ignore();
      return;
    }
    QPushButton::keyPressEvent(e);
  }
  void focusInEvent(QFocusEvent* e) override {
    QPushButton::focusInEvent(e);
    if (owner_->Owner()) owner_->Owner()->ShowReturnButton();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QPushButton::focusOutEvent(e);
    if (owner_->Owner()) owner_->Owner()->ShowReturnButton();
  }

 private:
  PushButton* owner_;
};

}  // namespace

QWidget* PushButton::CreateWidget(QWidget* parent) {
  auto* button = new PushButtonWidget(this, parent);
  // With auto-default off, Qt does not make the focused button the default by itself, and the
  // window's ShowReturnButton makes that choice instead.
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this] { Raise("Action"); });
  return button;
}

bool PushButton::HasEvent(std::string_view event) const {
  return event == "Action" || Control::HasEvent(event);
}

void PushButton::SetCaption(const String& caption) {
  caption_ = caption;
  static_cast<QPushButton*>(RequireWidget())->setText(ToQString(caption));
}

// With an owner, the window redraws whichever button it shows as default. Without one, the flag
// goes straight to the widget.
void PushButton::SetDefault(bool isDefault) {
  default_ = isDefault;
  if (Owner()) {
    Owner()->ShowReturnButton();
  } else {
    static_cast<QPushButton*>(RequireWidget())->setDefault(isDefault);
  }
}

// click emits clicked, so a Push raises Action by the same path as a press by the user. Qt does
// nothing here when the button is disabled.
void PushButton::Push() { static_cast<QPushButton*>(RequireWidget())->click(); }

void PushButton::ApplyProperty(std::string_view name, const PropValue& v) {
  if (name == "Caption") {
    SetCaption(TextOf(v));
  } else if (name == "Default") {
    SetDefault(BoolOf(v));
  } else if (name == "Cancel") {
    cancel_ = BoolOf(v);
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// ---- BevelButton

QWidget* BevelButton::CreateWidget(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // With no focus policy, a click on a bevel button leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::NoFocus);
  QObject::connect(button, &QToolButton::clicked, button, [this] { Raise("Action"); });
  return button;
}

bool BevelButton::HasEvent(std::string_view event) const {
  return event == "Action" || Control::HasEvent(event);
}

void BevelButton::SetCaption(const String& caption) {
  caption_ = caption;
  static_cast<QToolButton*>(RequireWidget())->setText(ToQString(caption));
}

// An icon is shown at 16 by 16 beside the text. A null icon clears it and goes back to text only.
void BevelButton::SetIcon(Ref<Picture> icon) {
  icon_ = std::move(icon);
  auto* button = static_cast<QToolButton*>(RequireWidget());
  if (icon_) {
    button->setIcon(QIcon(icon_->Pixmap()));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  } else {
    button->setIcon(QIcon());
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  }
}

void BevelButton::ApplyProperty(std::string_view name, const PropValue& v) {
  if (name == "Caption") {
    SetCaption(TextOf(v));
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// ---- ProgressBar

ProgressBar::ProgressBar() : shown_([this] { Show(); }) {}

QWidget* ProgressBar::CreateWidget(QWidget* parent) {
  // The first range comes from the maximum held when the widget is made, and Show sets it again on
  // every update.
  auto* bar = new QProgressBar(parent);
  bar->setTextVisible(false);
  bar->setRange(0, maximum_);
  return bar;
}

// Value and maximum are both paced and are read only in Show, so a SetMaximum followed by a
// SetValue in one frame gives one repaint.
void ProgressBar::SetValue(std::int32_t value) {
  value_ = value;
  shown_.Request(RequireWidget());
}

void ProgressBar::SetMaximum(std::int32_t maximum) {
  maximum_ = maximum;
  shown_.Request(RequireWidget());
}

void ProgressBar::Show() {
  auto* bar = static_cast<QProgressBar*>(Widget());
  if (!bar) return;
  // A maximum of 0 would make the toolkit's bar spin as if busy; an empty tree is done.
  const int max = maximum_ > 0 ? maximum_ : 1;
  // Examples: with maximum 10, a value of 15 shows 10 and a value of -2 shows 0. With maximum 0,
  // the range becomes 0..1 and any positive value shows it full.
  const int value = maximum_ > 0 ? std::clamp(value_, 0, maximum_) : (value_ > 0 ? 1 : 0);
  bar->setRange(0, max);
  bar->setValue(value);
}

void ProgressBar::ApplyProperty(std::string_view name, const PropValue& v) {
  if (name == "Value") {
    SetValue(IntOf(v));
  } else if (name == "Maximum") {
    SetMaximum(IntOf(v));
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// ---- TabPanel

namespace {

// The tab bar sits in this strip at the top of the panel. The frame starts 2 px above its bottom,
// so the tabs overlap the frame's edge.
constexpr int kTabBarHeight = 24;

// The first dropped item's path; nothing when that item is no local file or folder, as
// a drop is judged by its first item alone. The path is the bytes the URL carries,
// percent-decoded: a name that is not UTF-8 comes percent-encoded byte for byte, and
// decoding it to text would put U+FFFD in place of its bytes.
std::optional<std::string> FirstLocalPath(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return std::nullopt;
  const QList<QUrl> urls = mime->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return std::nullopt;
  const QUrl& url = urls.first();
  // The fully encoded path is plain ASCII, so Latin-1 keeps it intact for byte-wise decoding.
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  const QString host = url.host(QUrl::FullyEncoded);
  // A host other than localhost becomes a leading "//host" in front of the path.
  if (!host.isEmpty() && host != "localhost") path.prepend("//" + host.toLatin1());
  if (path.contains('\0')) return std::nullopt;  // no name holds one: it would name another item
  return path.toStdString();
}

}  // namespace

class PanelWidget : public QWidget {
 public:
  PanelWidget(TabPanel* owner, QWidget* parent) : QWidget(parent), owner_(owner), bar_(new QTabBar(this)) {
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
  }
  QTabBar* Bar() const { return bar_; }
  // Called when the TabPanel is destroyed, so that events reaching a widget that outlives it find
  // no owner and take nothing.
  void Detach() { owner_ = nullptr; }

 protected:
  void resizeEvent(QResizeEvent*) override { bar_->setGeometry(0, 0, width(), kTabBarHeight); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    frame.rect = QRect(0, kTabBarHeight - 2, width(), height() - kTabBarHeight + 2);
    frame.shape = QTabBar::RoundedNorth;
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p, this);
  }
  // Enter and move events are judged the same way, so the cursor refuses an item the panel would
  // not take.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (Taken(e)) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (Taken(e)) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    const std::optional<std::string> path = Taken(e);
    if (!path) return;
    e->acceptProposedAction();
    // The drop action is passed on as its integer Qt value.
    owner_->Drop(New<DragItem>(New<FolderItem>(*path)), static_cast<std::int32_t>(e->dropAction()));
  }

 private:
  // The path of the item the panel would take from this drop, if it takes one.
  std::optional<std::string> Taken(const QDropEvent* e) const {
    std::optional<std::string> path = FirstLocalPath(e->mimeData());
    if (!owner_ || !path || !owner_->Accepts(*path)) return std::nullopt;
    return path;
  }
  TabPanel* owner_;
  QTabBar* bar_;
};

QWidget* TabPanel::CreateWidget(QWidget* parent) {
  auto* panel = new PanelWidget(this, parent);
  // An index of -1 (no tabs) is ignored. The same index is also ignored, so the change SetValue
  // makes itself does not show the page a second time.
  QObject::connect(panel->Bar(), &QTabBar::currentChanged, panel, [this](int index) {
    if (index >= 0 && index != value_) {
      value_ = index;
      ShowPage();
    }
  });
  return panel;
}

bool TabPanel::HasEvent(std::string_view event) const {
  return event == "DropObject" || Control::HasEvent(event);
}

String TabPanel::PageCaption(std::int32_t index) const {
  // An index out of range gives the empty String.
  if (index < 0 || index >= PageCount()) return String();
  return pages_[static_cast<std::size_t>(index)];
}

// value_ is kept even when no tab has that index. The bar then stays as it is, and page controls
// are shown by comparing against value_.
void TabPanel::SetValue(std::int32_t value) {
  value_ = value;
  auto* panel = static_cast<PanelWidget*>(RequireWidget());
  if (value >= 0 && value < panel->Bar()->count()) panel->Bar()->setCurrentIndex(value);
  ShowPage();
}

void TabPanel::ShowPage() {
  for (RectControl* c : pageControls_) c->UpdateShown();
}

void TabPanel::AddPageControl(RectControl* control) { pageControls_.push_back(control); }

bool TabPanel::Accepts(const std::string& path) const {
  // With no accepted types nothing is taken, not even a folder.
  if (AcceptedFileTypes().empty()) return false;
  // Folders are taken as well as files of the accepted types.
  const FolderItem item(path);
  if (item.Directory()) return true;
  for (const String& type : AcceptedFileTypes()) {
    if (FileTypeAccepts(type, item)) return true;
  }
  return false;
}

void TabPanel::Drop(Ref<DragItem> item, std::int32_t action) { Raise("DropObject", item, action); }

// The tabs are rebuilt from scratch. Example: a definition of "Files", CR, "Folders" gives two
// tabs. SetValue then applies the stored page to the new tabs.
void TabPanel::ApplyProperty(std::string_view name, const PropValue& v) {
  auto* panel = static_cast<PanelWidget*>(RequireWidget());
  if (name == "TabDefinition") {
    pages_.clear();
    while (panel->Bar()->count() > 0) panel->Bar()->removeTab(0);
    const String def = TextOf(v);
    const std::int32_t n = CountFields(def, Chr(13));
    for (std::int32_t i = 1; i <= n; ++i) {
      pages_.push_back(NthField(def, Chr(13), i));
      panel->Bar()->addTab(ToQString(pages_.back()));
    }
    SetValue(value_);
  } else if (name == "Value") {
    SetValue(IntOf(v));
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// The Qt widget may outlive this object, so it is detached before it can call into it.
TabPanel::~TabPanel() {
  if (auto* panel = static_cast<PanelWidget*>(Widget())) panel->Detach();
}

// ---- PopupMenu

namespace {

// Fusion keeps 25 px of a popup for padding and its arrow, which clips "Mac Classic (CR)"
// in a 109 px popup at 11 px. This look keeps 15: a 2 px inset, then the label, then a
// 10 px arrow zone (the arrow itself unchanged) and 3 px to the right edge.
class PopupStyle : public QProxyStyle {
 public:
  PopupStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

  // Example with a 109 px popup (rect 0..108): the arrow zone is 96..105, leaving 3 px, and the
  // label field starts at 2 with a width of 94, inset 2 px at the top and bottom. visualRect
  // mirrors both zones for right-to-left layouts. Editable popups and other parts keep Fusion's
  // geometry.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                       const QWidget* widget) const override {
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !box || box->editable ||
        (part != SC_ComboBoxArrow && part != SC_ComboBoxEditField)) {
      return QProxyStyle::subControlRect(control, option, part, widget);
    }
    const QRect r = option->rect;
    const QRect arrow(r.right() - kRightInset - kArrowWidth + 1, r.top(), kArrowWidth, r.height());
    const QRect field(r.left() + kLeftInset, r.top() + 2, arrow.left() - r.left() - kLeftInset, r.height() - 4);
    return visualRect(option->direction, r, part == SC_ComboBoxArrow ? arrow : field);
  }

  // Fusion caches a popup's face by size and state alone, so one drawn with its own
  // geometry would be shared with other popups of that size; this face is drawn here.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    // Only the face and the arrow are drawn here, from this popup's own option and geometry.
    // Editable popups go to Fusion.
    const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
    if (control != CC_ComboBox || !box || box->editable) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    if (box->frame) {
      QStyleOptionButton panel;
      panel.QStyleOption::operator=(*box);
      // As Fusion draws a popup: a button face that shows focus, pressed while open.
      panel.state = (box->state & (State_Enabled | State_MouseOver | State_HasFocus)) | State_KeyboardFocusChange;
      // State_On means the list is open.
      if (box->state & State_On) {
        panel.state |= State_Sunken;
        panel.state &= ~State_MouseOver;
      }
      drawPrimitive(PE_PanelButtonCommand, &panel, painter, widget);
    }
    if (box->subControls & SC_ComboBoxArrow) {
      QStyleOption arrow;
      arrow.QStyleOption::operator=(*box);
      arrow.rect = subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget);
      drawPrimitive(PE_IndicatorArrowDown, &arrow, painter, widget);
    }
  }

 private:
  static constexpr int kLeftInset = 2;   // the frame and its bevel line
  static constexpr int kArrowWidth = 10;  // Fusion's 8 px arrow and a pixel each side
  static constexpr int kRightInset = 3;
};

// One style is shared by every popup. The QPointer turns null if the style is deleted, and a new
// one is then made.
QStyle* PopupLook() {
  static QPointer<QStyle> style;
  if (!style) {
    style = new PopupStyle;
    style->setParent(qApp);  // deleted with the application
  }
  return style;
}

}  // namespace

QWidget* PopupMenu::CreateWidget(QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setStyle(PopupLook());
  // activated fires only on the user's choice, so SetListIndex raises no Change.
  QObject::connect(combo, &QComboBox::activated, combo, [this](int index) {
    listIndex_ = index;
    Raise("Change");
  });
  return combo;
}

bool PopupMenu::HasEvent(std::string_view event) const {
  return event == "Change" || Control::HasEvent(event);
}

// The combo box is kept in step with rows_, whose positions List and ListIndex use.
void PopupMenu::AddRow(const String& text) {
  rows_.push_back(text);
  auto* combo = static_cast<QComboBox*>(RequireWidget());
  combo->addItem(ToQString(text));
  // The toolkit selects the first row it gets; the popup selects nothing until told.
  combo->setCurrentIndex(listIndex_);
}

String PopupMenu::List(std::int32_t row) const {
  // An out-of-range row, including -1, gives the empty String, so Text() is empty while nothing is
  // selected.
  if (row < 0 || row >= ListCount()) return String();
  return rows_[static_cast<std::size_t>(row)];
}

// Example: with three rows, SetListIndex(5) stores -1 and clears the selection.
void PopupMenu::SetListIndex(std::int32_t row) {
  listIndex_ = row >= 0 && row < ListCount() ? row : -1;
  static_cast<QComboBox*>(RequireWidget())->setCurrentIndex(listIndex_);
}

String PopupMenu::Text() const { return List(listIndex_); }

void PopupMenu::ApplyProperty(std::string_view name, const PropValue& v) {
  if (name == "ListIndex") {
    SetListIndex(IntOf(v));
  } else if (name == "InitialValue") {
    // The rows are separated by CR and appended to any rows already there. An empty value adds
    // none.
    const String rows = TextOf(v);
    if (!rows.IsEmpty()) {
      const std::int32_t n = CountFields(rows, Chr(13));
      for (std::int32_t i = 1; i <= n; ++i) AddRow(NthField(rows, Chr(13), i));
    }
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// ---- CheckBox

QWidget* CheckBox::CreateWidget(QWidget* parent) {
  auto* box = new QCheckBox(parent);
  // toggled also fires for setChecked, so a SetValue that changes the state updates value_ and
  // raises Action. A value equal to the current one raises nothing.
  QObject::connect(box, &QCheckBox::toggled, box, [this](bool checked) {
    if (checked == value_) return;
    value_ = checked;
    Raise("Action");
  });
  return box;
}

bool CheckBox::HasEvent(std::string_view event) const {
  return event == "Action" || Control::HasEvent(event);
}

void CheckBox::SetValue(bool value) { static_cast<QCheckBox*>(RequireWidget())->setChecked(value); }

void CheckBox::ApplyProperty(std::string_view name, const PropValue& v) {
  if (name == "Caption") {
    caption_ = TextOf(v);
    static_cast<QCheckBox*>(RequireWidget())->setText(ToQString(caption_));
  } else if (name == "Value") {
    SetValue(BoolOf(v));
  } else if (name == "State") {
    // Only State 1 checks the box. Every other state unchecks it.
    SetValue(IntOf(v) == 1);
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// ---- TextField

QWidget* TextField::CreateWidget(QWidget* parent) {
  auto* field = new QLineEdit(parent);
  // textEdited fires only for typing, and SetText stores text_ itself. textChanged fires in both
  // cases, so TextChange is raised for typing and for SetText alike.
  QObject::connect(field, &QLineEdit::textEdited, field,
                   [this](const QString& text) { text_ = FromQString(text); });
  QObject::connect(field, &QLineEdit::textChanged, field, [this] { Raise("TextChange"); });
  return field;
}

bool TextField::HasEvent(std::string_view event) const {
  return event == "TextChange" || Control::HasEvent(event);
}

void TextField::SetText(const String& text) {
  text_ = text;
  static_cast<QLineEdit*>(RequireWidget())->setText(ToQString(text));
}

void TextField::ApplyProperty(std::string_view name, const PropValue& v) {
  // The widget is required before any name is looked at.
  auto* field = static_cast<QLineEdit*>(RequireWidget());
  if (name == "Text") {
    SetText(TextOf(v));
  } else if (name == "ReadOnly") {
    readOnly_ = BoolOf(v);
    field->setReadOnly(readOnly_);
  } else if (name == "Border") {
    field->setFrame(BoolOf(v));
  } else if (name == "CueText") {
    field->setPlaceholderText(ToQString(TextOf(v)));
  } else {
    RectControl::ApplyProperty(name, v);
  }
}

// ---- Timer

Timer::Timer() : timer_(std::make_unique<QTimer>()) {
  // A coarse timer may fire a twentieth early; a period is a promise.
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
    // A spent single-shot timer is set to mode 0, so a later SetPeriod does not start it again.
    if (mode_ == 1) mode_ = 0;  // a single-shot timer is spent
    Raise("Action");
  });
}

Timer::~Timer() = default;

// A timer has no widget, so RequireWidget throws for it and Attach leaves it unnamed.
QWidget* Timer::CreateWidget(QWidget*) { return nullptr; }

bool Timer::HasEvent(std::string_view event) const { return event == "Action"; }

bool Timer::IsRunning() const { return timer_->isActive(); }

void Timer::SetMode(std::int32_t mode) {
  mode_ = mode;
  Arm();
}

void Timer::SetPeriod(std::int32_t period) {
  period_ = period;
  Arm();
}

// Mode 0 stops the timer, mode 1 fires once, and any other mode repeats. Each call restarts the
// full period. Example: with a period of 500, a SetPeriod made 300 ms in moves the next firing to
// 500 ms later.
void Timer::Arm() {
  if (!armed_ || mode_ == 0) {
    timer_->stop();
    return;
  }
  timer_->setSingleShot(mode_ == 1);
  timer_->start(period_);
}

// Settings applied before Opened are only stored, because Arm stops the timer while it is not
// armed. Opened then starts it with those settings.
void Timer::Opened() {
  armed_ = true;
  Arm();
}

// Closing disarms the timer, so SetMode or SetPeriod calls after close do not restart it.
void Timer::Closed() {
  armed_ = false;
  timer_->stop();
}

// Names other than Mode and Period are ignored here.
void Timer::ApplyProperty(std::string_view name, const PropValue& v) {
  if (name == "Mode") {
    SetMode(IntOf(v));
  } else if (name == "Period") {
    SetPeriod(IntOf(v));
  }
}

}  // namespace kolvane
