// A small Qt widget program of known text for the real-screenshot benchmark:
// one window of forms, a table, a tree, or a list beside a text view, shown
// on a real X server so that capture.py can photograph it as any program's
// window. It writes the words it shows, in the order a person reads the
// window (menu bar; panels top to bottom, left to right; rows of a form or a
// table left to right; the status bar last), to the --reference file.
//
//   realscreens_qtwindow --scene form|table|tree|mail [--dark] [--pt N]
//                        [--pos X,Y] --title TITLE --reference FILE
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Returns the argument after the first occurrence of name, so "--pt 7" gives "7". The fallback
// comes back both when name is absent and when it is the last argument, where there is no value to
// read.
QString option(const QStringList& args, const QString& name, const QString& fallback = QString())
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

// setColor without a colour group sets the role for the active, inactive and disabled groups
// alike, so the colours stay the same when the window loses focus. Roles not set here keep the
// default palette's values.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::AlternateBase, QColor(40, 40, 44));
    p.setColor(QPalette::Text, QColor(225, 225, 225));
    p.setColor(QPalette::Button, QColor(55, 55, 60));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(45, 45, 48));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return p;
}

// The words shown, in reading order.
class Reference
{
public:
    // The order of the calls is the order of the words in the file, so each builder adds its texts
    // as a person reads them, not as the widgets happen to be made. Empty parts are dropped, so a
    // blank table or tree cell adds nothing.
    void add(const QString& text) { words << text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
    bool save(const QString& path) const
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The temporary stream is destroyed at the end of the statement and flushes into file
        // then, while file is still open. All words land on one line with single spaces between
        // them.
        QTextStream(&file) << words.join(QLatin1Char(' ')) << '\n';
        return true;
    }

private:
    QStringList words;
};

// Runs before the scene is built because the menu bar is read first. The menus have no entries;
// only their titles are shown and recorded.
void addMenus(QMainWindow* window, Reference* ref)
{
    for (const char* name : {"File", "Edit", "View", "Tools", "Help"}) {
        window->menuBar()->addMenu(QString::fromLatin1(name));
        ref->add(QString::fromLatin1(name));
    }
}

// Builds the form and records it top to bottom. The returned widget has no parent until main makes
// it the central widget; the layouts hand the inner widgets to their parents.
QWidget* formScene(Reference* ref)
{
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* address = new QGroupBox(QStringLiteral("Shipping address"));
    ref->add(address->title());
    auto* form = new QFormLayout(address);
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Name:"), QStringLiteral("Ada Lovelace")},
        {QStringLiteral("Street:"), QStringLiteral("12 Harbour Lane")},
        {QStringLiteral("City:"), QStringLiteral("Bristol")},
        {QStringLiteral("Postcode:"), QStringLiteral("BS1 4QA")},
        {QStringLiteral("Phone:"), QStringLiteral("0117 496 0321")},
    };
    for (const auto& row : rows) {
        auto* edit = new QLineEdit(row.second);
        // A line edit does not widen to fit its text, while the reference lists the whole value,
        // so the field is given room for it.
        edit->setMinimumWidth(260);
        // addRow makes the label from the string and puts it left of the field, hence label first
        // and value second in the reference.
        form->addRow(row.first, edit);
        ref->add(row.first);
        ref->add(row.second);
    }
    layout->addWidget(address);
    auto* options = new QGroupBox(QStringLiteral("Delivery options"));
    ref->add(options->title());
    auto* optionLayout = new QVBoxLayout(options);
    for (const char* text : {"Leave with a neighbour", "Express courier before noon", "Standard post"}) {
        // The text that starts with "Leave" becomes a check box and the other two become radio
        // buttons. The casts are needed because the two pointer types have no common type for the
        // conditional operator.
        QWidget* w = QString::fromLatin1(text).startsWith(QLatin1String("Leave"))
                         ? static_cast<QWidget*>(new QCheckBox(QString::fromLatin1(text)))
                         : static_cast<QWidget*>(new QRadioButton(QString::fromLatin1(text)));
        optionLayout->addWidget(w);
        ref->add(QString::fromLatin1(text));
    }
    layout->addWidget(options);
    auto* buttons = new QHBoxLayout;
    // The stretch takes the spare width and pushes the buttons to the right edge; their left to
    // right order stays that of the loop.
    buttons->addStretch();
    for (const char* text : {"Save order", "Cancel"}) {
        buttons->addWidget(new QPushButton(QString::fromLatin1(text)));
        ref->add(QString::fromLatin1(text));
    }
    layout->addLayout(buttons);
    return central;
}

QWidget* tableScene(Reference* ref)
{
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(QStringLiteral("Warehouse stock on Monday morning"));
    layout->addWidget(title);
    ref->add(title->text());
    const QStringList header = {QStringLiteral("Item"), QStringLiteral("Location"),
                                QStringLiteral("Quantity"), QStringLiteral("Status")};
    // Each row needs a cell for each header column, since the filling loop runs to header.size()
    // and reads at(c). The status text in main says "8 items", so it has to change with the number
    // of rows.
    const QList<QStringList> rows = {
        {"Steel bolts", "Loading bay", "240", "In stock"},
        {"Copper wire", "Shelf 14", "85", "Reorder soon"},
        {"Frozen peas", "Cold room", "1200", "In stock"},
        {"Paint thinner", "Cabinet B", "12", "Hazardous"},
        {"Oak planks", "Yard north", "64", "Delivered"},
        {"Glass panes", "Rack 7", "30", "Fragile"},
        {"Rubber seals", "Drawer 3", "510", "In stock"},
        {"Cable ties", "Shelf 2", "900", "Backordered"},
    };
    auto* table = new QTableWidget(rows.size(), header.size());
    table->setHorizontalHeaderLabels(header);
    // The row numbers would be words on the screen that the reference does not hold.
    table->verticalHeader()->hide();
    for (const QString& h : header)
        ref->add(h);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < header.size(); ++c) {
            table->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
            ref->add(rows.at(r).at(c));
        }
    }
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Row 2 counts from zero, so "Frozen peas" is drawn in the highlight colours. This is the "1
    // selected" of the status text.
    table->selectRow(2);
    // Measures the cells as they are now, so it has to follow the filling loop. The loop below
    // then widens each column by 24 pixels: one fitted to 70 becomes 94.
    table->resizeColumnsToContents();
    for (int c = 0; c < header.size(); ++c)
        table->setColumnWidth(c, table->columnWidth(c) + 24);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the size hint follow the contents, which adjustSize in main relies on. With the scroll
    // bars off, a row that did not fit would be missing from the picture but still be in the
    // reference.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    layout->addWidget(table);
    return central;
}

QWidget* treeScene(Reference* ref)
{
    auto* tree = new QTreeWidget;
    const QStringList header = {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified")};
    tree->setHeaderLabels(header);
    for (const QString& h : header)
        ref->add(h);
    // The tree has two levels: a folder's own columns, and one list of columns for each file in
    // it.
    struct Node
    {
        QStringList columns;
        QList<QStringList> children;
    };
    // Folders leave the size column blank. The files number 2 + 2 + 1 = 5 under 3 folders, which
    // the status text in main repeats.
    const QList<Node> nodes = {
        {{"Harbour survey", "", "Tuesday"},
         {{"soundings.csv", "48 KB", "Tuesday"}, {"chart draft.pdf", "2.1 MB", "Monday"}}},
        {{"Tide tables", "", "Friday"},
         {{"spring tides.ods", "96 KB", "Friday"}, {"neap tides.ods", "91 KB", "Thursday"}}},
        {{"Lighthouse photos", "", "March"}, {{"north pier.jpg", "3.4 MB", "March"}}},
    };
    for (const Node& node : nodes) {
        // Constructing an item with a parent appends it there and gives the parent ownership,
        // which is why the child items below need no variable.
        auto* item = new QTreeWidgetItem(tree, node.columns);
        ref->add(node.columns.join(QLatin1Char(' ')));
        for (const QStringList& child : node.children) {
            new QTreeWidgetItem(item, child);
            ref->add(child.join(QLatin1Char(' ')));
        }
    }
    // The reference lists each folder followed by its files, which matches the screen only when
    // the folders are open. It comes before the columns are measured so that the file rows count
    // towards their widths.
    tree->expandAll();
    for (int c = 0; c < header.size(); ++c) {
        tree->resizeColumnToContents(c);
        tree->setColumnWidth(c, tree->columnWidth(c) + 30);
    }
    // Selects "spring tides.ods", the first file of the second folder, so one row is drawn
    // highlighted.
    tree->setCurrentItem(tree->topLevelItem(1)->child(0));
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    return tree;
}

// The whole folder list is recorded before the letter, since the left panel is read to its end
// before the right one.
QWidget* mailScene(Reference* ref)
{
    auto* central = new QWidget;
    auto* layout = new QHBoxLayout(central);
    auto* list = new QListWidget;
    for (const char* folder : {"Inbox", "Drafts", "Sent", "Archive", "Receipts", "Trash"}) {
        list->addItem(QString::fromLatin1(folder));
        ref->add(QString::fromLatin1(folder));
    }
    list->setCurrentRow(2);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The width is taken from the longest folder name, so the items must be in the list by now.
    // The cap leaves the remaining width to the text view.
    list->setMaximumWidth(list->sizeHintForColumn(0) + 40);
    layout->addWidget(list);
    const QStringList lines = {
        QStringLiteral("Dear Margaret,"),
        QStringLiteral("the ferry timetable changes on the first of May."),
        QStringLiteral("Morning crossings leave at seven and at half past nine,"),
        QStringLiteral("and the late boat now waits for the train from Exeter."),
        QStringLiteral("Please tell the guests before they book their rooms."),
        QStringLiteral("Kind regards, Thomas"),
    };
    auto* text = new QPlainTextEdit(lines.join(QLatin1Char('\n')));
    // Keeps each entry of lines on one screen line, which the size computed below assumes.
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Uses the font that main has already set on the application, so the minimum size follows
    // --pt.
    const QFontMetrics metrics(text->font());
    int width = 0;
    for (const QString& line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    // Leaves room for two lines more than the text has: six lines at a spacing of 15 pixels give
    // 15 * 8 + 16 = 136 pixels of height.
    text->setMinimumSize(width + 40, metrics.lineSpacing() * (lines.size() + 2) + 16);
    layout->addWidget(text);
    for (const QString& line : lines)
        ref->add(line);
    return central;
}

} // namespace

int main(int argc, char** argv)
{
    // Chosen before the application object exists, so the program starts in Fusion and not in the
    // desktop's default style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString scene = option(args, QStringLiteral("--scene"), QStringLiteral("form"));
    if (args.contains(QStringLiteral("--dark")))
        app.setPalette(darkPalette());
    // A value that is not a number converts to 0, which leaves the default font just as a missing
    // --pt does. Palette and font are both set before any widget is made, because the scenes
    // measure text while they are built.
    const int pt = option(args, QStringLiteral("--pt"), QStringLiteral("0")).toInt();
    if (pt > 0) {
        QFont font = app.font();
        font.setPointSize(pt);
        app.setFont(font);
    }

    // Filled in reading order: menus, then the scene, then the status text. Moving one of these
    // steps changes the order the readings are scored against.
    Reference ref;
    QMainWindow window;
    window.setWindowTitle(option(args, QStringLiteral("--title"), QStringLiteral("realscreens")));
    addMenus(&window, &ref);
    QWidget* central = nullptr;
    QString status;
    if (scene == QLatin1String("table")) {
        central = tableScene(&ref);
        status = QStringLiteral("8 items shown, 1 selected");
    } else if (scene == QLatin1String("tree")) {
        central = treeScene(&ref);
        status = QStringLiteral("3 folders, 5 files");
    } else if (scene == QLatin1String("mail")) {
        central = mailScene(&ref);
        status = QStringLiteral("Connected to the mail server");
    } else {
        // Any scene name not matched above, not only "form", ends up here.
        central = formScene(&ref);
        status = QStringLiteral("Ready: 3 orders waiting");
    }
    window.setCentralWidget(central);
    // Without a timeout the message stays up for as long as the window does.
    window.statusBar()->showMessage(status);
    ref.add(status);
    // Has to come after the central widget and the status bar are in place, since it sizes the
    // window from their hints.
    window.adjustSize();
    // Only a value with exactly one comma moves the window: "40,60" places it at x 40, y 60, while
    // "40" leaves the placement to the system.
    const QStringList pos = option(args, QStringLiteral("--pos"), QStringLiteral("0,0")).split(QLatin1Char(','));
    if (pos.size() == 2)
        window.move(pos.at(0).toInt(), pos.at(1).toInt());
    window.show();
    // Written after show() but before the event loop runs, so the file's existence does not mean
    // that the window has been painted. If it cannot be written, the program ends with 2 and shows
    // no lasting window.
    if (!ref.save(option(args, QStringLiteral("--reference"))))
        return 2;
    return app.exec();
}
