/*
 * Checks when a card terminal counts as set up, which provider and device its settings name, and
 * how those settings are read back from the store. The first test passes plain maps to the rules;
 * the second writes JSON text into a temporary database and loads it, so deciphering and parsing
 * take part. There the cases reuse one configuration key, each write replacing the last.
 */
#include "comun/bd_temporal.h"
#include "services/cobros_comun.h"
#include "store/seguridad.h"

#include <gtest/gtest.h>

namespace cc = cobros_comun;

TEST(ReglasTerminal, Configurada) {
    const struct {
        QVariantMap config;
        bool configurada;
    } casos[] = {
        {{}, false},
        {{{"mp_access_token", "t"}, {"mp_terminal_id", "PAX"}}, true},  // no provider: Mercado Pago
        {{{"proveedor", "mercadopago"}, {"mp_access_token", "t"}, {"mp_terminal_id", ""}}, false},
        {{{"proveedor", "otro"}, {"mp_access_token", "t"}, {"mp_terminal_id", "PAX"}}, true},
        {{{"proveedor", "stripe"}, {"mp_access_token", "t"}, {"mp_terminal_id", "PAX"}}, false},
        // Charging needs only the key and the reader, but the location is part of a complete setup.
        {{{"proveedor", "stripe"}, {"stripe_secret_key", "sk"}, {"stripe_reader_id", "tmr"}}, false},
        {{{"proveedor", "stripe"}, {"stripe_secret_key", "sk"}, {"stripe_location_id", "tml"}, {"stripe_reader_id", "tmr"}}, true},
    };
    for (const auto& c : casos) EXPECT_EQ(cc::terminal_configurada(c.config), c.configurada) << c.config.keys().join(",").toStdString();
    EXPECT_EQ(cc::proveedor({}), "mercadopago");
    // Both devices are in the map, so the provider alone decides which one is returned.
    EXPECT_EQ(cc::terminal_id({{"mp_terminal_id", "PAX"}, {"stripe_reader_id", "tmr"}}), "PAX");
    EXPECT_EQ(cc::terminal_id({{"proveedor", "stripe"}, {"mp_terminal_id", "PAX"}, {"stripe_reader_id", "tmr"}}), "tmr");
}

class ConfigTerminal : public BdTemporal {};

TEST_F(ConfigTerminal, SecretosLegiblesYValoresInvalidos) {
    // The text is ciphered at run time, so the load below proves the round trip: APP_USR-1 goes in
    // protected and comes out legible.
    const QString protegido = seguridad::cifrar_texto("APP_USR-1");
    db->set_config("config_terminal", QStringLiteral(R"({"proveedor":"mercadopago","mp_access_token":"%1","mp_terminal_id":"PAX",)"
                                                     R"("stripe_secret_key":"sk_en_claro"})").arg(protegido));
    const auto c = cc::cargar_config_terminal(*db);
    EXPECT_EQ(c.value("mp_access_token"), "APP_USR-1");
    EXPECT_EQ(c.value("stripe_secret_key"), "sk_en_claro");  // stored before protection existed
    EXPECT_EQ(c.value("mp_terminal_id"), "PAX");
    EXPECT_TRUE(cc::terminal_configurada(c));
    // Empty text, broken JSON and valid JSON that is not an object each load as an empty map, with
    // nothing left of the settings they overwrite.
    for (const char* malo : {"", "no es json", "[1,2]", "\"texto\"", "{\"mp_access_token\":"}) {
        db->set_config("config_terminal", malo);
        EXPECT_TRUE(cc::cargar_config_terminal(*db).isEmpty()) << malo;
    }
    EXPECT_EQ(cc::acceso_api(*db).url_mercadopago, "");
    db->set_config("url_api_stripe", " http://127.0.0.1:9/v1 ");
    EXPECT_EQ(cc::acceso_api(*db).url_stripe, "http://127.0.0.1:9/v1");
    EXPECT_EQ(cc::acceso_api(*db).espera_segundos, 20);
}
