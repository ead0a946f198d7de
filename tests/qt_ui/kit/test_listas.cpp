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

}  // namespace
