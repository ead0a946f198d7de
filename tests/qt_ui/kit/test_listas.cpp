// Long pick lists filter as the user types a part of an entry, case and accents folded, and keep the
// choice by the entry picked.
#include "qt_ui/kit/listas_qt.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <tuple>

namespace {

struct Caja {
    QWidget ventana;
    QComboBox* caja = new QComboBox(&ventana);
    QLineEdit* otro = new QLineEdit(&ventana);
    explicit Caja(bool solo_de_la_lista) {
        auto* l = new QVBoxLayout(&ventana);
        l->addWidget(caja);
        l->addWidget(otro);
        auto* lista = new ListaDeEntradas(caja);
        const char* nombres[] = {"José Pérez", "Ana Núñez", "JOSEFINA ÁLVAREZ", "María Ibáñez", "Joselito"};
        for (int i = 0; i < 5; ++i) lista->agregar(QString::fromUtf8(nombres[i]), 100 + i);
        caja->setModel(lista);
        caja->setCurrentIndex(1);
        listas_qt::filtrar_al_teclear(caja, solo_de_la_lista);
        ventana.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    }
    QStringList sugeridas() const {
        QStringList r;
        const QAbstractItemModel* m = caja->completer()->completionModel();
        for (int i = 0; i < m->rowCount(); ++i) r << m->index(i, 0).data().toString();
        return r;
    }
    void teclear(const QString& texto) {
        caja->lineEdit()->clear();
        caja->lineEdit()->setFocus();
        QTest::keyClicks(caja->lineEdit(), texto);
    }
};

TEST(Listas, LaCajaFiltraAlTeclearSinMayusculasNiAcentos) {
    Caja c(true);
    const struct {
        const char* tecleado;
        QStringList quedan;
    } casos[] = {
        {"jose", {"José Pérez", "JOSEFINA ÁLVAREZ", "Joselito"}},
        {"NUNEZ", {"Ana Núñez"}},
        {"ez", {"José Pérez", "Ana Núñez", "JOSEFINA ÁLVAREZ", "María Ibáñez"}},
        {"alvarez", {"JOSEFINA ÁLVAREZ"}},
        {"  maria ", {"María Ibáñez"}},
        {"xyz", {}},
    };
    for (const auto& caso : casos) {
        c.teclear(caso.tecleado);
        EXPECT_EQ(c.sugeridas(), caso.quedan) << caso.tecleado;
    }
}

TEST(Listas, ElegirUnaSugerenciaEligeSuEntradaYLoTecleadoSinElegirSeDeshace) {
    Caja c(true);
    c.teclear("jose");
    ASSERT_EQ(c.sugeridas().size(), 3);
    QAbstractItemView* popup = c.caja->completer()->popup();
    popup->setCurrentIndex(c.caja->completer()->completionModel()->index(1, 0));
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(c.caja->currentIndex(), 2);
    EXPECT_EQ(c.caja->currentData(Qt::UserRole).toInt(), 102) << "the entry picked, by its id";
    EXPECT_EQ(c.caja->currentText(), QString::fromUtf8("JOSEFINA ÁLVAREZ"));

    c.teclear("mar");
    QTest::keyClick(c.caja->completer()->popup(), Qt::Key_Escape);  // the suggestions closed unpicked
    c.otro->setFocus();                                               // and the box left
    EXPECT_EQ(c.caja->currentData(Qt::UserRole).toInt(), 102);
    EXPECT_EQ(c.caja->currentText(), QString::fromUtf8("JOSEFINA ÁLVAREZ")) << "the chosen entry's text comes back";

    // Reaching a box selects its text, so that typing replaces it.
    Caja otra(true);
    otra.otro->setFocus();
    otra.caja->lineEdit()->setFocus();
    QTest::qWait(20);
    EXPECT_EQ(otra.caja->lineEdit()->selectedText(), QString::fromUtf8("Ana Núñez"));

    Caja libre(false);  // a box whose typed text means something (a client's name at the counter) keeps it
    libre.teclear("Cliente nuevo");
    QTest::keyClick(libre.caja->completer()->popup(), Qt::Key_Escape);
    libre.otro->setFocus();
    EXPECT_EQ(libre.caja->currentText(), "Cliente nuevo");
}

// Namesakes are told apart by their phone even when a name differing only in case sorts between them,
// and a text that still names two clients names neither.
TEST(Listas, LosHomonimosSeDistinguenPorSuTelefono) {
    const QStringList columnas{QStringLiteral("id"), QStringLiteral("nombre"), QStringLiteral("telefono")};
    Filas filas;  // in the order of the clients' pick listing: name without case, then id
    for (const auto& [id, nombre, telefono] : std::initializer_list<std::tuple<int, const char*, const char*>>{
             {1, "ana", "551"}, {2, "Ana", "552"}, {3, "ana", "553"}, {4, "Beto", "554"}, {5, "Beto", "555"},
             {6, "Beto", "555"}, {7, "Carla", "557"}})
        filas << Fila(columnas, {id, QString::fromUtf8(nombre), QString::fromUtf8(telefono)});
    const auto clientes = std::make_shared<const listas_qt::ClientesDeLista>(filas);
    QStringList etiquetas;
    for (qsizetype i = 0; i < filas.size(); ++i) etiquetas << clientes->etiqueta(i);
    EXPECT_EQ(etiquetas, (QStringList{"ana  ·  551", "Ana", "ana  ·  553", "Beto  ·  554", "Beto  ·  555",
                                      "Beto  ·  555", "Carla"}));
    const struct {
        const char* texto;
        std::optional<int> fila;
    } casos[] = {{"ana  ·  553", 2}, {"Ana", 1}, {"ana", std::nullopt}, {"Beto  ·  555", std::nullopt},
                 {"Beto  ·  554", 3}, {"Carla", 6}, {"Nadie", std::nullopt}};
    for (const auto& caso : casos) EXPECT_EQ(clientes->de_etiqueta(QString::fromUtf8(caso.texto)), caso.fila) << caso.texto;

    // The box lists the same texts after its first entry, each carrying its row.
    QComboBox caja;
    listas_qt::llenar_con_clientes(&caja, clientes, QStringLiteral("Mostrador"));
    ASSERT_EQ(caja.count(), 8);
    EXPECT_EQ(caja.itemText(0), "Mostrador");
    EXPECT_EQ(caja.itemText(3), "ana  ·  553");
    EXPECT_EQ(caja.itemData(3, Qt::UserRole).toInt(), 2);
}

}  // namespace
