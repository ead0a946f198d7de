#include "qt_ui/listas_qt.h"

#include <QComboBox>
#include <QCompleter>
#include <QListView>
#include <QSignalBlocker>

void ListaDeEntradas::agregar(const QString& texto, const QVariant& id) {
    textos_.append(texto);
    ids_.append(id);
}

int ListaDeEntradas::rowCount(const QModelIndex& padre) const {
    return padre.isValid() ? 0 : static_cast<int>(textos_.size());
}

QVariant ListaDeEntradas::data(const QModelIndex& indice, int rol) const {
    if (!indice.isValid() || indice.row() >= textos_.size()) return {};
    if (rol == Qt::DisplayRole || rol == Qt::EditRole) return textos_[indice.row()];
    if (rol == Qt::UserRole) return ids_[indice.row()];
    return {};
}

namespace listas_qt {

QHash<QString, int> llenar_con_clientes(QComboBox* caja, const Filas& filas, const QString& primera) {
    QHash<QString, int> por_nombre;
    for (const Fila& f : filas) ++por_nombre[f.texto(QStringLiteral("nombre"))];
    // Parented to the box, which deletes it when a next list replaces it.
    auto* modelo = new ListaDeEntradas(caja);
    modelo->agregar(primera, QVariant());
    QHash<QString, int> por_etiqueta;
    for (int indice = 0; indice < filas.size(); ++indice) {
        const Fila& f = filas[indice];
        const QString nombre = f.texto(QStringLiteral("nombre"));
        // Namesakes are told apart by their phone: each entry is its own client.
        const QString etiqueta = por_nombre.value(nombre) > 1
                                     ? QStringLiteral("%1  ·  %2").arg(nombre, f.texto(QStringLiteral("telefono")))
                                     : nombre;
        modelo->agregar(etiqueta, indice);
        const auto it = por_etiqueta.find(etiqueta);
        if (it == por_etiqueta.end())
            por_etiqueta.insert(etiqueta, indice);
        else
            *it = -1;  // one text for two clients: only picking the entry itself chooses one
    }
    QSignalBlocker quieto(caja);
    caja->setModel(modelo);
    if (QCompleter* c = caja->completer()) {
        c->setCompletionMode(QCompleter::PopupCompletion);
        c->setFilterMode(Qt::MatchContains);
        c->setCaseSensitivity(Qt::CaseInsensitive);
        // One-line entries: the list need not measure thousands of them to lay itself out.
        if (auto* lista = qobject_cast<QListView*>(c->popup())) lista->setUniformItemSizes(true);
    }
    if (auto* lista = qobject_cast<QListView*>(caja->view())) lista->setUniformItemSizes(true);
    caja->setCurrentIndex(0);
    return por_etiqueta;
}

}  // namespace listas_qt
