-- The maker's console: the people of each account, their sessions, drafts of projects, the
-- published changes (who, when, before and after) and a trail of what else was done.

CREATE DOMAIN console_role AS text CHECK (VALUE IN ('owner', 'editor', 'viewer'));

CREATE TABLE people (
    id             bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    account_id     bigint NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
    login          text NOT NULL UNIQUE CHECK (login ~ '^[a-z0-9][a-z0-9._@-]{0,99}$'),
    role           console_role NOT NULL,
    -- Argon2id, encoded with its parameters and salt; never the password
    password_hash  text NOT NULL CHECK (password_hash LIKE '$argon2id$%'),
    created_at     timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX people_account ON people (account_id);

-- A session is found by the SHA-256 of its cookie's value: the table alone opens none.
CREATE TABLE sessions (
    key         text PRIMARY KEY CHECK (key ~ '^[0-9a-f]{64}$'),
    person_id   bigint NOT NULL REFERENCES people (id) ON DELETE CASCADE,
    csrf        text NOT NULL,
    created_at  bigint NOT NULL,  -- seconds since 1970, as the console's clock reads them
    last_seen   bigint NOT NULL
);
CREATE INDEX sessions_person ON sessions (person_id);

-- A project's next state, edited until it is published; `base` is the published change it
-- was started from (null: none yet), so a publish over someone else's newer one is caught.
CREATE TABLE drafts (
    project_id  integer PRIMARY KEY REFERENCES projects (id) ON DELETE CASCADE,
    state       jsonb NOT NULL,
    base        bigint,
    edited_by   bigint REFERENCES people (id) ON DELETE SET NULL,
    edited_at   timestamptz NOT NULL DEFAULT now()
);

-- Each publish, with the whole project before and after it. `reverts` names the change whose
-- inverse this one published.
CREATE TABLE published_changes (
    id            bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    project_id    integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
    person_id     bigint REFERENCES people (id) ON DELETE SET NULL,
    person_login  text NOT NULL,
    published_at  timestamptz NOT NULL DEFAULT clock_timestamp(),
    before        jsonb NOT NULL,
    after         jsonb NOT NULL,
    reverts       bigint REFERENCES published_changes (id)
);
CREATE INDEX published_changes_project ON published_changes (project_id, id);

-- What else a person did: logged in, created a project, uploaded a file, added a person.
CREATE TABLE console_events (
    id          bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    account_id  bigint REFERENCES accounts (id) ON DELETE CASCADE,
    person_id   bigint REFERENCES people (id) ON DELETE SET NULL,
    at          timestamptz NOT NULL DEFAULT clock_timestamp(),
    action      text NOT NULL,
    detail      text NOT NULL DEFAULT ''
);
CREATE INDEX console_events_account ON console_events (account_id, id);
