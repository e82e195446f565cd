#pragma once

#include <QString>
#include <QVariant>

// What the result of a browser sign-in (the argument of OAuthListener::token_recieved) comes to once
// it is applied to the settings.
struct SignInResult {
    // The result carried a sign-in: the name and role are stored, the setup is complete.
    bool signed_in = false;
    bool ok = false; // signed in, and the token is kept in the credential store
    QString user;    // the stored user name
    QString error;   // when not ok: the result's error text, or why the store refused the token

    // A text that holds "error" is a failed sign-in and changes nothing. Anything else is read as the
    // map of `token`, `user` and `role`: the name (SettingsManager::DEFAULT_USER for an empty or blank
    // one), the role and the token are stored through save_auth, and the setup is marked completed
    // also when the store refuses the token.
    static SignInResult apply(const QVariant &result);
};
