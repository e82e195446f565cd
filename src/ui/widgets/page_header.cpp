/*
 * Builds a page's head band, taking its object names and style sheet from one name; the page then
 * fills the texts and adds its controls through the accessors.
 */
#include "ui/widgets/page_header.h"

#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

PageHeader::PageHeader(const QString &name, const QString &rules, QWidget *parent)
    : QFrame(parent), _title(new QLabel(this)), _subtitle(new QLabel(this)), _row(new QHBoxLayout(this))
{
    setObjectName(name + QStringLiteral("_header"));
    _title->setObjectName(name + QStringLiteral("_title"));
    _subtitle->setObjectName(name + QStringLiteral("_subtitle"));
    setFixedHeight(80);
    // Each selector names an object, so these rules miss other labels on the page: with the name
    // `home` the first reads QFrame#home_header. `rules` is joined after arg(), so a %1 inside it
    // stays as written.
    setStyleSheet(
        QStringLiteral("QFrame#%1_header { background: transparent; border: none; }"
                       "QLabel#%1_title { color: white; font-size: 28px; font-weight: 700;"
                       " background: transparent; }"
                       "QLabel#%1_subtitle { color: %2; font-size: 13px; background: transparent; }")
            .arg(name, Theme::TEXT_MUTED) +
        rules);
    _row->setContentsMargins(30, 20, 30, 0);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    _row->addLayout(texts);
    _row->addStretch();
}
