/*
 * Keeps windows and labels within the room they have. The sizing functions take the rectangle they
 * are given or else ask for the screen's, cap the size to it and leave the window alone when there
 * is no screen. DialogoQueCabe applies that cap on its first showing, while EtiquetaQueSeEncoge
 * keeps its whole text apart from the shortened one it paints.
 */
#include "qt_ui/kit/pantalla_qt.h"

#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/tablas_qt.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace pantalla_qt {

std::optional<QRect> area_disponible(const QWidget* widget) {
    QScreen* pantalla = widget ? widget->screen() : nullptr;
    if (!pantalla) pantalla = QGuiApplication::primaryScreen();
    if (!pantalla) return std::nullopt;
    return pantalla->availableGeometry();
}

QSize tamano_que_cabe(const QWidget* widget, int ancho, int alto, const std::optional<QRect>& area) {
    const std::optional<QRect> r = area ? area : area_disponible(widget);
    if (!r) return {ancho, alto};
    // Only the height gives up room for the frame: 1500 x 900 on an area of 1366 x 728 becomes
    // 1366 x 688.
    return {std::min(ancho, r->width()), std::min(alto, std::max(200, r->height() - ALTO_DEL_MARCO))};
}

QScrollArea* area_con_barras(QWidget* interior, bool horizontal) {
    auto* area = new QScrollArea;
    area->setWidget(interior);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: 0; }"));
    area->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return area;
}

void encajar_en_la_pantalla(QWidget* ventana, int margen, const std::optional<QRect>& area) {
    if (!ventana) return;
    const std::optional<QRect> r = area ? area : area_disponible(ventana);
    if (!r) return;
    const int max_ancho = std::max(320, r->width() - margen);
    const int max_alto = std::max(240, r->height() - ALTO_DEL_MARCO - margen);
    ventana->setMaximumSize(max_ancho, max_alto);
    // Qt lets a widget's minimum win over its maximum, so a larger minimum has to come down or the
    // cap would not hold.
    if (ventana->minimumWidth() > max_ancho) ventana->setMinimumWidth(max_ancho);
    if (ventana->minimumHeight() > max_alto) ventana->setMinimumHeight(max_alto);
    const QSize pista = ventana->minimumSizeHint();
    // Grows to the layout's minimum but never past the cap: with a cap of 1366 and a hint of 500,
    // a width of 300 becomes 500 and 1600 becomes 1366. Without a layout the hint is -1 and the
    // current size counts.
    const int ancho = std::max(std::min(ventana->width(), max_ancho), std::min(pista.width(), max_ancho));
    const int alto = std::max(std::min(ventana->height(), max_alto), std::min(pista.height(), max_alto));
    ventana->resize(ancho, alto);
}

void segundo_renglon(PantallaTabla* pantalla, QLayout* fila) {
    if (!pantalla || !fila || !pantalla->cuerpo || !pantalla->barra) return;
    // When the search row is not a direct item of the body, nothing is inserted and `fila` stays
    // with the caller.
    for (int i = 0; i < pantalla->cuerpo->count(); ++i) {
        if (pantalla->cuerpo->itemAt(i)->layout() == pantalla->barra) {
            pantalla->cuerpo->insertLayout(i + 1, fila);
            return;
        }
    }
}

}  // namespace pantalla_qt

EtiquetaQueSeEncoge::EtiquetaQueSeEncoge(const QString& texto, QWidget* parent) : QLabel(parent) {
    // Names typed by people: never read as rich text.
    setTextFormat(Qt::PlainText);
    setText(texto);
}

// Hides QLabel::setText, which is not virtual: a call through a QLabel pointer would leave
// completo_ and the tooltip as they were.
void EtiquetaQueSeEncoge::setText(const QString& texto) {
    completo_ = texto;
    setToolTip(estilos_qt::tooltip_plano(texto));
    acomodar();
    updateGeometry();
}

QSize EtiquetaQueSeEncoge::sizeHint() const {
    // Measured on the whole text, so a label once shortened still asks for its full width and can
    // grow back.
    return {fontMetrics().horizontalAdvance(completo_) + 6, QLabel::sizeHint().height()};
}

QSize EtiquetaQueSeEncoge::minimumSizeHint() const { return {24, QLabel::minimumSizeHint().height()}; }

void EtiquetaQueSeEncoge::resizeEvent(QResizeEvent* evento) {
    QLabel::resizeEvent(evento);
    acomodar();
}

void EtiquetaQueSeEncoge::showEvent(QShowEvent* evento) {
    QLabel::showEvent(evento);
    acomodar();
}

void EtiquetaQueSeEncoge::acomodar() {
    // Before showing, the width is not settled, so the whole text stays until showEvent cuts it.
    if (isVisible())
        QLabel::setText(fontMetrics().elidedText(completo_, Qt::ElideRight, std::max(0, contentsRect().width())));
    else
        QLabel::setText(completo_);
}

void DialogoQueCabe::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Once only, so a size the user chose survives hiding and showing again.
    if (!ajustado_) {
        ajustado_ = true;
        pantalla_qt::encajar_en_la_pantalla(this);
    }
}
