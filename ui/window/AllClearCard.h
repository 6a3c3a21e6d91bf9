#pragma once

#include "ui/window/GlowCard.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class Label;

// In place of the best next step when nothing needs doing now: a calm green
// card with what was fixed since the application started. When the last
// scan could not read the home folder, an amber one that says so instead.
class AllClearCard : public GlowCard {
    Q_OBJECT
public:
    static constexpr int maxChips = 5;
    explicit AllClearCard(AppModel& model, QWidget* parent = nullptr);
    AllClearCard(AppModel& model, bool homeUnreadable, QWidget* parent = nullptr);

    // The distinct texts in plain byte order (capitals first).
    static QStringList labels(const std::vector<std::string>& doneToday);
    static QString sentence(bool anyDone);
    static QString title(bool homeUnreadable);
    // Under the title when the home folder cannot be read.
    static QString unreadableSentence();

    void sync();
    QWidget* chipRow() const { return chips_; }
    QStringList chipTexts() const { return shown_; }
    Label* sentenceLabel() const { return sentence_; }

private:
    AppModel& model_;
    bool homeUnreadable_ = false;
    Label* sentence_;
    QWidget* chips_;
    QStringList shown_;
};

// The closing sentence of the Home tab: what is watched in the background
// and when an alert comes, with a pulsing green dot.
class WatchingFooter : public QWidget {
    Q_OBJECT
public:
    explicit WatchingFooter(QWidget* parent = nullptr);

    // The sentence's lines as drawn at the footer's width: each line's words
    // and how far it reaches.
    struct Line {
        QString text;
        double width = 0;
    };
    std::vector<Line> lines() const;

private:
    QWidget* text_;
};

}  // namespace kestrova
