/*
 * Lets the user assign one of the main window's screens to each of the keys F1 to F12 and keeps
 * the result as a JSON object in a single setting. The registered opener collects the screens that
 * the window holds and hands them to the dialog, which fills one combo box per key from the stored
 * text. Those boxes are the working state: saving reads them back as key and target pairs, turns
 * the pairs into text and replaces the whole stored value.
 */
#include "qt_ui/principal/atajos_qt.h"

#include "qt_ui/kit/dialogos_qt.h"
#include "qt_ui/kit/estilos_qt.h"
#include "qt_ui/kit/marco_qt.h"
#include "qt_ui/principal/ventana_qt.h"
#include "store/database.h"
#include "store/utilidades.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace atajos_qt {

// A QJsonObject would sort its keys and put F10 before F2; joining the pairs by hand keeps the
// caller's order.
QString a_json(const QList<QPair<QString, QString>>& atajos) {
    QStringList partes;
    for (const auto& [tecla, destino] : atajos) {
        const QByteArray par = QJsonDocument(QJsonArray{tecla, destino}).toJson(QJsonDocument::Compact);
        // ["F1","tab:x"] -> "F1": "tab:x" (the strings keep their JSON escaping).
        const QString texto = QString::fromUtf8(par.mid(1, par.size() - 2));
        // For F1 the separator is found at index 3, so left(4) keeps the quoted key and mid(5)
        // starts at the opening quote of the target. A quote inside a key is escaped, and its
        // backslash prevents a false match, so the first hit is the real boundary.
        const qsizetype coma = texto.indexOf(QStringLiteral("\",\""));
        partes.append(texto.left(coma + 1) + QStringLiteral(": ") + texto.mid(coma + 2));
    }
    return QStringLiteral("{") + partes.join(QStringLiteral(", ")) + QStringLiteral("}");
}

void registrar(pantallas_qt::Registro& registro) {
    registro.abridor(QStringLiteral("atajos"), [](const pantallas_qt::ContextoMenu& c) {
        // The list of screens comes from the main window, so with another kind of window, or none,
        // the opener returns false and shows nothing.
        auto* ventana = qobject_cast<VentanaPrincipal*>(c.ventana);
        if (!ventana) return false;
        // Only the screens this employee's window holds, the cash register first, labelled as in the sidebar.
        QList<QPair<QString, QString>> destinos;
        for (const QString& id : ventana->ids_de_pantallas())
            destinos.append({QStringLiteral("tab:") + id, ventana->etiqueta_de(id)});
        return pantallas_qt::correr_dialogo<DialogoAtajos>(c.ventana, c.db, destinos);
    });
}

}  // namespace atajos_qt

DialogoAtajos::DialogoAtajos(QWidget* padre, Database& db, const QList<QPair<QString, QString>>& destinos)
    : QDialog(padre), db_(db) {
    auto* cuerpo = marco_qt::armar_marco(this, {.emoji = QStringLiteral("⌨"),
                                                 .titulo = QStringLiteral("Atajos de teclado"),
                                                 .margenes = {28, 20, 28, 24},
                                                 .ancho_minimo = 560});
    auto* ayuda = marco_qt::etiqueta(
        QStringLiteral("Asigna una pantalla a las teclas F1–F12 que quieras. Es opcional: ninguna viene asignada de "
                       "fábrica. Una misma pantalla se puede asignar a varias teclas, y siempre se puede volver a cambiar."),
        QStringLiteral("ayuda"), this);
    ayuda->setWordWrap(true);
    cuerpo->addWidget(ayuda);
    cuerpo->addSpacing(12);

    // The stored assignment; unreadable text starts every key unassigned.
    QJsonObject guardados;
    try {
        const QJsonDocument doc = QJsonDocument::fromJson(db_.get_config(atajos_qt::CLAVE).toUtf8());
        if (doc.isObject()) guardados = doc.object();
    } catch (const ErrorBaseDatos&) {
        // An unreadable setting starts every key unassigned, as the dialog promises.
    }

    auto* grilla = new QGridLayout;
    grilla->setHorizontalSpacing(10);
    grilla->setVerticalSpacing(8);
    for (int n = 1; n <= atajos_qt::TECLAS; ++n) {
        const QString tecla = QStringLiteral("F%1").arg(n);
        auto* rotulo = marco_qt::etiqueta(tecla, QStringLiteral("etiqueta"), this);
        auto* lista = new QComboBox(this);
        lista->addItem(QStringLiteral("(Sin asignar)"), QString());
        for (const auto& [destino, etiqueta] : destinos) lista->addItem(etiqueta, destino);
        const QJsonValue valor = guardados.value(tecla);
        if (valor.isString()) {
            // The stored target is normalised first so that it can match the item data. findData
            // gives -1 for a target that is not offered, which falls back to the unassigned entry
            // at index 0.
            const int i = lista->findData(utilidades::_normalizar_destino_atajo(valor.toString()));
            lista->setCurrentIndex(i > 0 ? i : 0);
        }
        // Two keys share a row, each with a label column and a list column: F1 goes to row 0,
        // columns 0 and 1; F2 to row 0, columns 2 and 3; F12 to row 5, columns 2 and 3.
        const int fila = (n - 1) / 2;
        const int columna = ((n - 1) % 2) * 2;
        grilla->addWidget(rotulo, fila, columna);
        grilla->addWidget(lista, fila, columna + 1);
        listas.append(lista);
    }
    grilla->setColumnStretch(1, 1);
    grilla->setColumnStretch(3, 1);
    cuerpo->addLayout(grilla);
    cuerpo->addSpacing(18);

    boton_guardar = marco_qt::boton(QStringLiteral("Guardar"), estilos_qt::EXITO, [this] { guardar(); });
    boton_quitar = marco_qt::boton_neutro(QStringLiteral("Quitar todos"), [this] { quitar_todos(); });
    boton_cancelar = marco_qt::boton_neutro(QStringLiteral("Cancelar"), [this] { reject(); });
    cuerpo->addLayout(marco_qt::fila_de_botones({boton_guardar, boton_quitar, boton_cancelar}));
}

// The key name comes from the position in listas, so the boxes must stay in creation order. The
// unassigned entry carries an empty string and is skipped.
QList<QPair<QString, QString>> DialogoAtajos::atajos() const {
    QList<QPair<QString, QString>> resultado;
    for (int i = 0; i < listas.size(); ++i) {
        const QString destino = listas[i]->currentData().toString();
        if (!destino.isEmpty()) resultado.append({QStringLiteral("F%1").arg(i + 1), destino});
    }
    return resultado;
}

// Changes the boxes alone; the stored setting stays as it was until guardar runs, so cancelling
// afterwards keeps the old shortcuts.
void DialogoAtajos::quitar_todos() {
    for (QComboBox* lista : listas) lista->setCurrentIndex(0);
}

void DialogoAtajos::guardar() {
    db_.set_config(atajos_qt::CLAVE, atajos_qt::a_json(atajos()));
    // Set after the write, so if set_config throws the dialog is not accepted and guardado() still
    // answers false.
    guardado_ = true;
    accept();
}
