/*
 * Lets the user choose the table colours, the font and the background of the sales screen in a
 * dialog, and stores the choices in the configuration. The constructor loads the saved values into
 * three lists and `color_caja_`, and the buttons then change only those. Nothing reaches the
 * database until guardar, which takes the values from elecciones, writes them and reloads the
 * appearance. Cancelling therefore discards everything, including a restore of the factory values.
 */
#include "qt_ui/ajustes/apariencia_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The label has no parent yet; the layout it is added to gives it an owner. Wrapping lets the long
// hints fit the dialog's width.
QLabel* texto(const QString& t, const QString& rol) {
    auto* l = marco_qt::etiqueta(t, rol);
    l->setWordWrap(true);
    return l;
}

// Works for any option type with `nombre` (shown) and `clave` (kept as the item's data).
template <typename Opcion>
QComboBox* lista_de(const QList<Opcion>& opciones, const QString& guardada, const QString& de_fabrica) {
    auto* combo = new QComboBox;
    for (const Opcion& o : opciones) combo->addItem(o.nombre, o.clave);
    // An empty saved value means nothing was chosen yet, so the factory key is looked up. A saved
    // key that is not in the list gives -1 and falls back to the first entry, which is then what
    // guardar would store.
    const int i = combo->findData(guardada.isEmpty() ? de_fabrica : guardada);
    combo->setCurrentIndex(i >= 0 ? i : 0);
    return combo;
}

}  // namespace

DialogoApariencia::DialogoApariencia(QWidget* padre, Database& db) : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("🎨"), .titulo = QStringLiteral("Apariencia"),
                                               .margenes = {24, 18, 24, 20}, .ancho_minimo = 560});
    auto* tablas = new QGroupBox(QStringLiteral("Tablas"), this);
    auto* vt = new QVBoxLayout(tablas);
    vt->addWidget(texto(QStringLiteral("El resaltado alternado (zebra) siempre corre por filas: las tablas de este "
                                       "sistema no pueden alternar por columnas."),
                        QStringLiteral("ayuda")));
    vt->addWidget(texto(QStringLiteral("Color de encabezado"), QStringLiteral("etiqueta")));
    ui.encabezado = lista_de(apariencia_qt::COLORES_ENCABEZADO, db_.get_config(QStringLiteral("color_encabezado_tabla")),
                             QStringLiteral("gris"));
    vt->addWidget(ui.encabezado);
    vt->addWidget(texto(QStringLiteral("Estilo de zebra"), QStringLiteral("etiqueta")));
    ui.zebra = lista_de(apariencia_qt::ESTILOS_ZEBRA, db_.get_config(QStringLiteral("estilo_zebra_tabla")),
                        QStringLiteral("gris"));
    vt->addWidget(ui.zebra);
    cuerpo->addWidget(tablas);

    auto* letra = new QGroupBox(QStringLiteral("Letra"), this);
    auto* vl = new QVBoxLayout(letra);
    vl->addWidget(texto(QStringLiteral("La tipografía de todo el sistema. El tamaño no se toca aquí: Qt lo ajusta solo "
                                       "según la pantalla."),
                        QStringLiteral("ayuda")));
    ui.fuente = lista_de(apariencia_qt::FUENTES, db_.get_config(QStringLiteral("fuente_sistema")), QStringLiteral("segoe"));
    vl->addWidget(ui.fuente);
    cuerpo->addWidget(letra);

    auto* caja = new QGroupBox(QStringLiteral("Color de la Caja"), this);
    auto* vc = new QVBoxLayout(caja);
    vc->addWidget(texto(QStringLiteral("Va aparte del color del sistema: es la pantalla que se mira todo el día, y "
                                       "muchos negocios la quieren distinta sin repintar el resto."),
                        QStringLiteral("ayuda")));
    ui.muestra = marco_qt::etiqueta(QString());
    ui.muestra->setMinimumHeight(46);
    vc->addWidget(ui.muestra);
    ui.elegir = marco_qt::boton(QStringLiteral("Elegir color…"), estilos_qt::PRIMARIO, [this] { elegir(); });
    vc->addWidget(ui.elegir, 0, Qt::AlignLeft);
    cuerpo->addWidget(caja);
    cuerpo->addStretch(1);

    // The colour must be set before pintar_muestra, which reads it. An empty setting falls back to
    // the factory colour.
    const QString guardado = db_.get_config(QStringLiteral("color_ventas_fondo"));
    color_caja_ = guardado.isEmpty() ? apariencia_qt::COLOR_CAJA_DE_FABRICA : guardado;
    pintar_muestra();

    cuerpo->addSpacing(14);
    ui.restaurar = marco_qt::boton_neutro(QStringLiteral("Restaurar lo de fábrica"), [this] { restaurar(); });
    ui.guardar = marco_qt::boton(QStringLiteral("Guardar"), estilos_qt::EXITO, [this] { guardar(); });
    cuerpo->addLayout(marco_qt::fila_de_botones(
        {ui.restaurar, ui.guardar, marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); })}));
    // The wrapped hints need their full height at the dialog's width; the plain size hint squeezed the lists.
    setMinimumHeight(layout()->totalHeightForWidth(layout()->totalSizeHint().width()));
}

// Reads the lists' data, not their visible names, so an option can be renamed without affecting
// stored settings. The keys must match the ones guardar goes through.
QMap<QString, QString> DialogoApariencia::elecciones() const {
    return {{QStringLiteral("color_encabezado_tabla"), ui.encabezado->currentData().toString()},
            {QStringLiteral("estilo_zebra_tabla"), ui.zebra->currentData().toString()},
            {QStringLiteral("fuente_sistema"), ui.fuente->currentData().toString()},
            {QStringLiteral("color_ventas_fondo"), color_caja_}};
}

// Shows the colour both as the background and as its written value. It has to be called after
// every change of `color_caja_`, since nothing else updates the sample.
void DialogoApariencia::pintar_muestra() {
    ui.muestra->setText(QStringLiteral("  ") + color_caja_);
    ui.muestra->setStyleSheet(QStringLiteral("background: %1; color: #5c4200; font-weight: bold; border-radius: 6px; "
                                             "padding: 10px;")
                                  .arg(color_caja_));
}

void DialogoApariencia::elegir() {
    // A cancelled colour picker returns no value, and the earlier colour and sample stay.
    if (const auto elegido = dialogos_qt::elegir_color(this, color_caja_, QStringLiteral("Color de la Caja"))) {
        color_caja_ = *elegido;
        pintar_muestra();
    }
}

void DialogoApariencia::restaurar() {
    // These keys repeat the factory values given to lista_de in the constructor and must change
    // together with them. A key missing from its list would give -1 and leave the list with no
    // choice.
    ui.encabezado->setCurrentIndex(ui.encabezado->findData(QStringLiteral("gris")));
    ui.zebra->setCurrentIndex(ui.zebra->findData(QStringLiteral("gris")));
    ui.fuente->setCurrentIndex(ui.fuente->findData(QStringLiteral("segoe")));
    color_caja_ = apariencia_qt::COLOR_CAJA_DE_FABRICA;
    pintar_muestra();
}

void DialogoApariencia::guardar() {
    // In the order the dialog shows them; each write commits on its own.
    const QMap<QString, QString> e = elecciones();
    // The keys are listed by hand because QMap iterates in key order, which would put
    // color_ventas_fondo second. A new setting must be added both here and in elecciones: value()
    // gives an empty string for a key it lacks.
    for (const char* clave : {"color_encabezado_tabla", "estilo_zebra_tabla", "fuente_sistema", "color_ventas_fondo"})
        db_.set_config(QString::fromLatin1(clave), e.value(QString::fromLatin1(clave)));
    // Runs after all the writes because it loads the appearance from the database. If a write
    // throws, the earlier ones stay stored and neither `guardado_` nor accept() is reached.
    estilos_qt::cargar_apariencia(db_);
    guardado_ = true;
    accept();
}
