#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <array>

class QPoint;
class QTreeWidget;

// The event log: time-stamped entries in the main window's log pane, at most 1024 of
// them; when full, the oldest 512 go. There is one log at a time, reached through the
// static operations; entries added before a pane is attached are dropped.
class Log : public QObject
{
    Q_OBJECT
public:
    ~Log() override;

    // Makes `view` the log pane, replacing any earlier log, and routes the widget-free
    // EventLog entrance here.
    static void attach(QTreeWidget *view);
    static void add(int kind, const QString &text);
    static void info(const QString &text);

    // The kind column's text: fixed-width words, "DEBUG", or ": N" for other kinds.
    static QString kindText(int kind);

    static constexpr int maximumEntries = 1024;

protected slots:
    void contextMenu(const QPoint &pos);

private:
    explicit Log(QTreeWidget *view);

    void append(int kind, const QString &text);
    void clearEntries();
    void saveToFile();

    static constexpr int columnCount = 3; // time, kind, text
    using EntryWidths = std::array<int, columnCount>;

    int m_count = 0;
    bool m_followPending = false; // the view is to show the newest entry
    int m_maximum = maximumEntries;
    QList<EntryWidths> m_widths; // what each entry in the view needs, in row order
    QPointer<QTreeWidget> m_view;
};
