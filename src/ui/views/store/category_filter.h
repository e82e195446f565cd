#pragma once

#include <QFrame>
#include <QHash>
#include <QString>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

// The store's category buttons (all, web, database, tool): an exclusive group, so exactly one is
// checked. A click reports the button's key.
class CategoryFilter : public QFrame {
    Q_OBJECT

public:
    explicit CategoryFilter(QWidget *parent = nullptr);

    // A checkable button with the translation of `tr_key`, kept in its "tr_key" property.
    void add_btn(const QString &key, const QString &tr_key, bool checked = false);

    // Sets every button's text again from its "tr_key" property.
    void retranslate();

    // Checks the button of `key` without reporting it.
    void set_current(const QString &key);
    QString current() const;

    QHash<QString, QPushButton *> buttons;

signals:
    void filter_changed(const QString &key);

private:
    void _name_for_screen_readers(QPushButton *button);

    QHBoxLayout *_layout;
    QButtonGroup *_group;
};
