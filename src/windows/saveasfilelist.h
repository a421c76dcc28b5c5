#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <QWidget>

class SaveAsController;
class SaveAsHost;

// The rows of the save-as file list: each capture's thumbnail beside the
// name its file gets, with a "Replaces" tag where an entry of that name
// exists. Painted from the controller on every change.
class SaveAsFileRows : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 34;
    static constexpr int verticalPadding = 6;
    static constexpr int horizontalPadding = 12;

    explicit SaveAsFileRows(SaveAsController &controller, QWidget *parent = nullptr);
    ~SaveAsFileRows() override;

    // Rows pair the captures with the planned files.
    [[nodiscard]] qsizetype rowCount() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Closed, the list draws no thumbnail.
    void hideEvent(QHideEvent *event) override;

private:
    SaveAsController &m_controller;
    // The window may go after its controller and host.
    QPointer<SaveAsHost> m_host;
};

// The scrolling frame around the rows: 34 points a file, one to six of
// them, 12 more for the padding.
class SaveAsFileList : public QScrollArea
{
    Q_OBJECT
public:
    explicit SaveAsFileList(SaveAsController &controller, QWidget *parent = nullptr);

    [[nodiscard]] static int listHeight(qsizetype files);
    [[nodiscard]] SaveAsFileRows *rows() const { return m_rows; }
    void refresh();

protected:
    // A Tab stop (its arrow keys scroll it): the focus ring shows it holds
    // the keyboard.
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    SaveAsController &m_controller;
    SaveAsFileRows *m_rows = nullptr;
};
