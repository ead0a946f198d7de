#pragma once
// What a person at a 1366x768 counter screen would miss in a window: a button they cannot reach, a
// money figure or a code shown cut. Each finding is one line naming the widget and its text.
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QWidget>

#include <cmath>

namespace encaje {

// A money figure ("$1,501,234.50", "-$3.00"), an age or a code (a barcode, a ticket number): never to be cut.
inline bool es_cifra_o_codigo(const QString& texto) {
    static const QRegularExpression dinero(QStringLiteral(R"(\$\s?-?\d[\d,]*(\.\d+)?)"));
    static const QRegularExpression codigo(QStringLiteral(R"(^\s*#?\d{6,}\s*$)"));
    // An age as the pets list words it ("11 años 11 meses").
    static const QRegularExpression edad(QStringLiteral(R"(^\d+ (días?|semanas?|mes(es)?|años?)( \d+ mes(es)?)?$)"));
    return dinero.match(texto).hasMatch() || codigo.match(texto).hasMatch() || edad.match(texto).hasMatch();
}

// The contrast ratio of two colours as the web's accessibility guide measures it (1 to 21; 4.5 reads well).
inline double contraste(const QColor& a, const QColor& b) {
    const auto luz = [](const QColor& c) {
        const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    const double x = luz(a), y = luz(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

inline QString nombre_de(const QWidget* w, const QString& texto) {
    return QStringLiteral("%1 «%2»").arg(QString::fromLatin1(w->metaObject()->className()), texto.left(80));
}

inline QRect en_pantalla(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The screen rectangle a widget's pixels land on. A button inside a scrolling body counts by the body it
// scrolls in; with `sin_desplazar`, only what shows without scrolling counts.
inline QRect visible(const QWidget* w, bool sin_desplazar) {
    QRect r = en_pantalla(w);
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p)) {
            if (!sin_desplazar) return en_pantalla(area);
            if (!en_pantalla(area->viewport()).contains(r)) return {};
        }
    return r;
}

// Every shown button of the window (or of one part of it) that falls outside `pantalla`.
inline QStringList botones_fuera(const QWidget* ventana, const QRect& pantalla, bool sin_desplazar = false) {
    QStringList fuera;
    for (const QAbstractButton* b : ventana->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(ventana) || b->window() != ventana->window()) continue;
        if (qobject_cast<const QHeaderView*>(b->parentWidget())) continue;
        const QRect r = visible(b, sin_desplazar);
        if (r.isNull() || !pantalla.contains(r)) fuera << nombre_de(b, b->text());
    }
    return fuera;
}

// Every shown push button whose caption does not fit inside the sheet's padding (accents cut at the top,
// letters at the sides).
inline QStringList botones_cortados(const QWidget* ventana) {
    QStringList cortados;
    for (const QPushButton* b : ventana->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(ventana) || b->window() != ventana->window() || b->text().isEmpty()) continue;
        QStyleOptionButton opcion;
        opcion.initFrom(b);
        opcion.text = b->text();
        const QRect caja = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opcion, b);
        QString texto = b->text();
        texto.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
        const int ancho = b->fontMetrics().horizontalAdvance(texto) + (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
        if (caja.height() + 1 < b->fontMetrics().height() || caja.width() + 1 < ancho)
            cortados << QStringLiteral("%1 en %2x%3").arg(nombre_de(b, b->text())).arg(caja.width()).arg(caja.height());
    }
    return cortados;
}

// Every shown table header whose caption the sheet's bold section font would elide ("Programa…").
inline QStringList encabezados_cortados(const QWidget* ventana) {
    QStringList cortados;
    for (const QTableView* t : ventana->findChildren<QTableView*>()) {
        const QHeaderView* h = t->horizontalHeader();
        if (!t->isVisibleTo(ventana) || !t->model() || !h->isVisible()) continue;
        QFont negrita = h->font();
        negrita.setBold(true);
        negrita.setPointSize(estilos_qt::PT_CHICA);
        const QFontMetrics medida(negrita);
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            if (t->isColumnHidden(c)) continue;
            const QString texto = t->model()->headerData(c, Qt::Horizontal).toString();
            QStyleOptionHeader opcion;
            opcion.initFrom(h);
            opcion.section = c;
            opcion.text = texto;
            opcion.rect = QRect(0, 0, h->sectionSize(c), h->height());
            const QRect caja = h->style()->subElementRect(QStyle::SE_HeaderLabel, &opcion, h);
            if (caja.width() + 1 < medida.horizontalAdvance(texto))
                cortados << QStringLiteral("%1 encabezado «%2» en %3 px")
                                .arg(QString::fromLatin1(t->metaObject()->className()), texto)
                                .arg(caja.width());
        }
    }
    return cortados;
}

// Every shown label or table cell holding a figure or a code that does not show whole.
inline QStringList cifras_cortadas(const QWidget* ventana) {
    QStringList cortadas;
    for (const QLabel* l : ventana->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(ventana) || l->window() != ventana || l->textFormat() == Qt::RichText) continue;
        const auto* encogida = qobject_cast<const EtiquetaQueSeEncoge*>(l);
        const QString texto = encogida ? encogida->texto_completo() : l->text();
        if (!es_cifra_o_codigo(texto)) continue;
        const QRect caja = l->contentsRect();
        const bool entera = l->wordWrap()
                                ? l->height() >= l->heightForWidth(l->width())
                                : l->text() == texto && caja.width() + 1 >= l->fontMetrics().horizontalAdvance(texto) &&
                                      caja.height() + 1 >= l->fontMetrics().height() * (texto.count(QLatin1Char('\n')) + 1);
        if (!entera)
            cortadas << QStringLiteral("%1 en %2x%3").arg(nombre_de(l, texto)).arg(caja.width()).arg(caja.height());
    }
    for (const QTableView* t : ventana->findChildren<QTableView*>()) {
        if (!t->isVisibleTo(ventana) || !t->model()) continue;
        const int margen = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
        const int filas = std::min(t->model()->rowCount(), 40);
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            if (t->isColumnHidden(c)) continue;
            for (int r = 0; r < filas; ++r) {
                const QString texto = t->model()->index(r, c).data().toString();
                if (!es_cifra_o_codigo(texto)) continue;
                // A column pushed past the table's right edge shows cut as well, scroll bar or not.
                const bool fuera = t->columnViewportPosition(c) + t->columnWidth(c) > t->viewport()->width();
                if (fuera || t->columnWidth(c) - 2 * margen < t->fontMetrics().horizontalAdvance(texto))
                    cortadas << QStringLiteral("%1 columna «%2»: %3")
                                    .arg(QString::fromLatin1(t->metaObject()->className()),
                                         t->model()->headerData(c, Qt::Horizontal).toString(), texto);
            }
        }
    }
    cortadas.removeDuplicates();
    return cortadas;
}

}  // namespace encaje
