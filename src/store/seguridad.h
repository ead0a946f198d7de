#pragma once
// Secrets kept in the settings (mail and invoicing passwords, terminal tokens, the phone pairing key)
// are stored protected for the current operating-system user, so a copy of the database file does not
// reveal them on another computer or account.
#include <QString>

namespace seguridad {

// The protected text (standard Base64, ASCII) for `texto`. Empty or null comes back as it came.
// Throws ErrorOperacional when the platform cannot protect it; never returns the secret in clear.
QString cifrar_texto(const QString& texto);

// The secret behind a protected text. Empty or null comes back as it came, and so does anything that
// is not a protected text this user can unprotect (a value stored in clear, one from another
// computer). Never fails.
QString descifrar_texto(const QString& texto_guardado);

}  // namespace seguridad
