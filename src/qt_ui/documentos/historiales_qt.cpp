/*
 * Builds a modal list window in two stages: the base constructor lays out an empty summary line,
 * table, note and button row, then the constructor of the client or supplier window runs one query
 * and fills them. Each column is described by functions that turn a row into the text to draw or
 * the value to sort by, so the rows are handed over exactly as the query returned them. The query
 * runs once, during construction, so the window shows the history as it stood when it was opened.
 */
#include "qt_ui/documentos/historiales_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using estilos_qt::PELIGRO;
using tablas_qt::campo;

namespace historiales_qt {
const QMap<QString, QString> TIPO_TEXTO{
    {QStringLiteral("CON_RECETA"), QStringLiteral("Con receta")},
    {QStringLiteral("SIN_RECETA"), QStringLiteral("Sin receta")},
};
}  // namespace historiales_qt

namespace {

// Money as display text. The column name is captured by value because the returned function runs
// later, whenever the table draws a cell, long after the argument is gone.
tablas_qt::Valor monto(const QString& columna) {
    return [columna](const Fila& f) { return utilidades::formatear_moneda(f.real(columna)); };
}
// The bare number, given as `ordenar` beside monto(). As text "1000" would come before "200"; as
// numbers 200 comes first.
tablas_qt::Valor real(const QString& columna) {
    return [columna](const Fila& f) { return f.real(columna); };
}
// The stored text, or "-" when there is none.
tablas_qt::Valor o_guion(const QString& columna) {
    return [columna](const Fila& f) {
        const QString t = f.texto(columna);
        return t.isEmpty() ? QStringLiteral("-") : t;
    };
}

}  // namespace

// Leaves the summary and the note blank and the table without rows; a derived constructor must
// fill them, through lbl_resumen and poner().
_DialogoLista::_DialogoLista(QWidget* padre, const QString& titulo, const QString& emoji, QList<Columna> columnas,
                             int ancho, int alto)
    : QDialog(padre) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = emoji, .titulo = titulo, .margenes = {24, 18, 24, 20}});
    resize(ancho, alto);
    lbl_resumen = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"));
    lbl_resumen->setWordWrap(true);
    cuerpo->addWidget(lbl_resumen);
    // The columns are moved into the model, so `columnas` must not be read after this line.
    modelo = new ModeloTabla(std::move(columnas), {}, nullptr, nullptr, this);
    auto [vista, orden] = tablas_qt::armar_tabla(modelo);
    tabla = vista;
    proxy = orden;
    cuerpo->addWidget(tabla, 1);
    nota_vacia = marco_qt::etiqueta(QString(), QStringLiteral("ayuda"));
    nota_vacia->setWordWrap(true);
    // Hidden until poner() finds out whether there are rows.
    nota_vacia->hide();
    cuerpo->addWidget(nota_vacia);
    cuerpo->addSpacing(12);
    // Kept as a member so a window can add its own buttons. The stretch at the front pushes them
    // to the right, and "Cerrar" is already in the row, so another button has to be inserted
    // before it for "Cerrar" to stay last.
    botonera = new QHBoxLayout;
    botonera->setSpacing(8);
    botonera->addStretch(1);
    auto* cerrar = marco_qt::boton_cerrar(this);
    cerrar->setCursor(Qt::PointingHandCursor);
    botonera->addWidget(cerrar);
    cuerpo->addLayout(botonera);
}

// Can be called again with other rows: the note's visibility is set both ways each time, so it
// disappears once the list has something in it.
void _DialogoLista::poner(const Filas& filas, const QString& vacio) {
    modelo->poner(filas);
    nota_vacia->setText(vacio);
    nota_vacia->setVisible(filas.isEmpty());
}

// `cliente` must carry "id" for the query and "nombre" for the title.
DialogoHistorialCliente::DialogoHistorialCliente(QWidget* padre, Database& db, const Fila& cliente)
    : _DialogoLista(padre, QStringLiteral("Historial de compras — %1").arg(cliente.texto(QStringLiteral("nombre"))),
                    QStringLiteral("📜"),
                    {{.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 170,
                      .centrada = true},
                     {.etiqueta = QStringLiteral("Total"), .dibujar = monto(QStringLiteral("total")), .ancho = 110,
                      .ordenar = real(QStringLiteral("total")), .centrada = true},
                     {.etiqueta = QStringLiteral("Método de pago"), .dibujar = o_guion(QStringLiteral("metodo_pago")),
                      .ancho = 160, .centrada = true},
                     {.etiqueta = QStringLiteral("Tipo"),
                      .dibujar = [](const Fila& f) {
                          // The lookup falls back to "-", so an empty or unlisted type still draws
                          // something.
                          return historiales_qt::TIPO_TEXTO.value(f.texto(QStringLiteral("tipo_venta")), QStringLiteral("-"));
                      },
                      .ancho = 130, .centrada = true}},
                    740, 520) {
    const HistorialComprasCliente h = db.historial_compras_cliente(cliente.entero(QStringLiteral("id")));
    // The count and the sum come from the query's own result, not from adding up the rows in the
    // table.
    lbl_resumen->setText(QStringLiteral("%1 compras registradas · $%2 gastados en total")
                             .arg(h.num_compras)
                             .arg(utilidades::formato_numero(h.total_gastado)));
    // The note tells the user why the list can be empty for a known client: a sale is linked only
    // when the client was picked by name at checkout.
    poner(h.ventas, QStringLiteral("Este cliente no tiene compras asociadas todavía.\n"
                                   "(Solo se vinculan las ventas hechas eligiéndolo por su nombre en el combo de "
                                   "cliente al momento de cobrar.)"));
}

// The same shape for a supplier, from a row with "id" and "nombre". "Notas" and "Registró" may be
// blank in a purchase, hence o_guion().
DialogoHistorialProveedor::DialogoHistorialProveedor(QWidget* padre, Database& db, const Fila& proveedor)
    : _DialogoLista(padre, QStringLiteral("Historial de compras — %1").arg(proveedor.texto(QStringLiteral("nombre"))),
                    QStringLiteral("📜"),
                    {{.etiqueta = QStringLiteral("Fecha"), .dibujar = campo(QStringLiteral("fecha")), .ancho = 170,
                      .centrada = true},
                     {.etiqueta = QStringLiteral("Total"), .dibujar = monto(QStringLiteral("total")), .ancho = 120,
                      .ordenar = real(QStringLiteral("total")), .centrada = true},
                     {.etiqueta = QStringLiteral("Notas"), .dibujar = o_guion(QStringLiteral("notas")), .ancho = 260},
                     {.etiqueta = QStringLiteral("Registró"), .dibujar = o_guion(QStringLiteral("empleado_usuario")),
                      .ancho = 140, .centrada = true}},
                    880, 520) {
    const HistorialComprasProveedor h = db.historial_compras_proveedor(proveedor.entero(QStringLiteral("id")));
    lbl_resumen->setText(QStringLiteral("%1 compras registradas · $%2 comprados en total")
                             .arg(h.num_compras)
                             .arg(utilidades::formato_numero(h.total_comprado)));
    poner(h.compras, QStringLiteral("Todavía no hay compras registradas a este proveedor."));
}
