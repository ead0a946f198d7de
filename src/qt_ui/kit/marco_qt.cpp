#include "qt_ui/kit/marco_qt.h"

#include "qt_ui/kit/ayudas_qt.h"
#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/iconos_qt.h"
#include "qt_ui/kit/pantalla_qt.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace marco_qt {

namespace {

// A kit button is at least `alto` tall and never shorter than its caption with the sheet's padding: a
// squeezed layout would otherwise cut the caption's accents. The sheet's font and padding are known
// only once polished, and again after each change of sheet or font.
class BotonDelKit : public QPushButton {
public:
    BotonDelKit(const QString& texto, int alto) : QPushButton(texto), alto_(alto) { setMinimumHeight(alto); }

protected:
    bool event(QEvent* evento) override {
        const bool hecho = QPushButton::event(evento);
        const auto tipo = evento->type();
        if (tipo == QEvent::Polish || tipo == QEvent::StyleChange || tipo == QEvent::FontChange)
            setMinimumHeight(std::max(alto_, QPushButton::sizeHint().height()));
        return hecho;
    }

private:
    int alto_;
};
const QString NEUTRO_TEXTO = QStringLiteral("#333333");
const char* const FILA_DE_BOTONES = "fila_de_botones";

// The body of a dialog too tall for its screen: it asks for the whole body's width and height but can
// shrink to a few rows, so the dialog fits and the body scrolls under its header and above its buttons.
class CuerpoDesplazable : public QScrollArea {
public:
    explicit CuerpoDesplazable(QWidget* interior) {
        setWidget(interior);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: 0; }"));
        viewport()->setAutoFillBackground(false);
        interior->setAutoFillBackground(false);
    }
    QSize sizeHint() const override {
        const QSize s = widget()->sizeHint();
        return {s.width() + barra(), s.height()};
    }
    QSize minimumSizeHint() const override {
        return {widget()->minimumSizeHint().width() + barra(), std::min(widget()->minimumSizeHint().height(), 160)};
    }

private:
    int barra() const { return verticalScrollBar()->sizeHint().width(); }
};

// The height the dialog needs at its present width, wrapping labels included.
int alto_necesario(QDialog* dialogo) {
    QLayout* raiz = dialogo->layout();
    raiz->activate();
    int alto = raiz->totalMinimumSize().height();
    if (raiz->hasHeightForWidth()) alto = std::max(alto, raiz->totalHeightForWidth(std::max(dialogo->width(), raiz->totalMinimumSize().width())));
    return alto;
}

// Watches a framed dialog's first showing: when its body needs more height than the screen has, the body
// goes into a scroll area and its closing button row moves below it, so that the buttons stay on screen.
class AjusteAlMostrar : public QObject {
public:
    AjusteAlMostrar(QDialog* dialogo, QVBoxLayout* raiz, QVBoxLayout* cuerpo)
        : QObject(dialogo), dialogo_(dialogo), raiz_(raiz), cuerpo_(cuerpo) {
        dialogo->installEventFilter(this);
    }
    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (objeto == dialogo_ && evento->type() == QEvent::Show && !hecho_) {
            hecho_ = true;
            ajustar();
        }
        return false;
    }

private:
    void ajustar() {
        const std::optional<QRect> area = pantalla_qt::area_disponible(dialogo_);
        if (!area || raiz_->indexOf(cuerpo_) < 0) return;
        const int alto_max = std::max(240, area->height() - pantalla_qt::ALTO_DEL_MARCO);
        if (alto_necesario(dialogo_) <= alto_max) return;

        QLayout* pie = nullptr;
        if (const int ultimo = cuerpo_->count() - 1; ultimo >= 0) {
            QLayout* l = cuerpo_->itemAt(ultimo)->layout();
            if (l && l->property(FILA_DE_BOTONES).toBool()) {
                cuerpo_->takeAt(ultimo);
                l->setParent(nullptr);
                pie = l;
            }
        }
        const int lugar = raiz_->indexOf(cuerpo_);
        raiz_->takeAt(lugar);
        cuerpo_->setParent(nullptr);
        const QMargins m = cuerpo_->contentsMargins();
        auto* interior = new QWidget;
        interior->setLayout(cuerpo_);
        auto* desplazable = new CuerpoDesplazable(interior);
        raiz_->insertWidget(lugar, desplazable, 1);
        desplazable->show();  // now, not on the next pass of the event loop: the window is already showing
        if (pie) {
            cuerpo_->setContentsMargins(m.left(), m.top(), m.right(), 8);
            auto* abajo = new QVBoxLayout;
            abajo->setContentsMargins(m.left(), 10, m.right(), m.bottom());
            abajo->addLayout(pie);
            raiz_->insertLayout(lugar + 1, abajo);
        }
        dialogo_->setMinimumHeight(0);
        pantalla_qt::encajar_en_la_pantalla(dialogo_);
    }

    QDialog* dialogo_;
    QVBoxLayout* raiz_;
    QVBoxLayout* cuerpo_;
    bool hecho_ = false;
};

}  // namespace

QVBoxLayout* armar_marco(QDialog* dialogo, const Marco& m) {
    dialogo->setWindowTitle(m.titulo_ventana.isEmpty() ? m.titulo : m.titulo_ventana);
    if (m.icono_del_sistema)
        iconos_qt::poner_icono_del_sistema(dialogo);
    else
        iconos_qt::poner_icono_ventana(dialogo, m.emoji);
    dialogo->setModal(true);
    dialogo->setStyleSheet(m.hoja.value_or(estilos_qt::hoja_de(dialogo->parentWidget())));

    auto* raiz = new QVBoxLayout(dialogo);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(0);

    const QString fondo = m.color.isEmpty() ? estilos_qt::PRIMARIO : m.color;
    const int pt = m.pt_titulo > 0 ? m.pt_titulo : estilos_qt::PT_MEDIANA;
    const bool con_subtitulo = !m.subtitulo.isEmpty();
    // The header is painted here rather than by the sheet's rule so that the title and its subtitle
    // read as one band whatever margins and colour the window asks for.
    auto* titulo = etiqueta(m.emoji.isEmpty() ? m.titulo : QStringLiteral("%1  %2").arg(m.emoji, m.titulo),
                            QStringLiteral("encabezado"), dialogo);
    titulo->setStyleSheet(QStringLiteral("QLabel#encabezado { background: %1; color: white; font-size: %2pt; "
                                         "font-weight: %3; padding: %4px %5px %6px %7px; }")
                              .arg(fondo)
                              .arg(pt)
                              .arg(m.peso_titulo)
                              .arg(m.relleno.top())
                              .arg(m.relleno.right())
                              .arg(con_subtitulo ? 2 : m.relleno.bottom())
                              .arg(m.relleno.left()));
    raiz->addWidget(titulo);
    if (con_subtitulo) {
        auto* sub = etiqueta(m.subtitulo, QStringLiteral("subtitulo"), dialogo);
        sub->setWordWrap(true);
        sub->setStyleSheet(QStringLiteral("QLabel#subtitulo { background: %1; color: white; font-weight: %2; "
                                              "padding: 0px %3px %4px %5px; }")
                               .arg(fondo)
                               .arg(m.peso_subtitulo)
                               .arg(m.relleno.right())
                               .arg(m.relleno.bottom())
                               .arg(m.relleno.left()));
        raiz->addWidget(sub);
    }

    auto* cuerpo = new QVBoxLayout;
    cuerpo->setContentsMargins(m.margenes);
    cuerpo->setSpacing(m.espaciado);  // a nested layout would take the root's zero spacing
    raiz->addLayout(cuerpo, 1);
    // The minimum width goes into the layout rather than onto the dialog: a minimum set on the dialog
    // would stop the layout from widening it for contents that need more (captions got cut).
    if (m.ancho_minimo > 0) raiz->addSpacerItem(new QSpacerItem(m.ancho_minimo, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    new AjusteAlMostrar(dialogo, raiz, cuerpo);
    return cuerpo;
}

QLabel* etiqueta(const QString& texto, const QString& rol, QWidget* padre) {
    auto* l = new QLabel(padre);
    l->setTextFormat(Qt::PlainText);
    l->setText(texto);
    if (!rol.isEmpty()) l->setObjectName(rol);
    return l;
}

QPushButton* boton(const QString& texto, const QString& fondo, std::function<void()> al_pulsar, const Boton& como) {
    auto* b = new BotonDelKit(texto, como.alto);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(estilos_qt::estilo_boton(fondo, como.color_texto, como.hover));
    if (como.con_ayuda)
        if (const auto ayuda = ayudas_qt::ayuda_de(texto)) b->setToolTip(estilos_qt::tooltip_plano(*ayuda));
    if (al_pulsar)
        QObject::connect(b, &QPushButton::clicked, b,
                         [b, accion = std::move(al_pulsar)] { dialogos_qt::a_salvo(b->window(), accion); });
    return b;
}

QPushButton* boton_neutro(const QString& texto, std::function<void()> al_pulsar, const Boton& como) {
    Boton neutro = como;
    neutro.color_texto = NEUTRO_TEXTO;
    return boton(texto, estilos_qt::FONDO_ALT, std::move(al_pulsar), neutro);
}

QPushButton* boton_cerrar(QDialog* dialogo) {
    return boton_neutro(QStringLiteral("Cerrar"), [dialogo] { dialogo->reject(); });
}

QHBoxLayout* fila_de_botones(std::initializer_list<QPushButton*> botones) {
    auto* fila = new QHBoxLayout;
    fila->setProperty(FILA_DE_BOTONES, true);
    fila->setSpacing(8);
    fila->addStretch(1);
    for (QPushButton* b : botones) fila->addWidget(b);
    return fila;
}

}  // namespace marco_qt
