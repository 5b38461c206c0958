-- The figures a studio looks at, per project and platform and day: game starts (the start-up
-- requests an instance answered) and creative downloads (nginx's). Counts only: no address,
-- no id of a player is kept.
CREATE TABLE daily_figures (
    project_id  integer NOT NULL REFERENCES projects (id) ON DELETE CASCADE,
    kind        text NOT NULL CHECK (kind IN ('start', 'download')),
    platform    text NOT NULL,  -- '' where the request does not say (a creative's download)
    day         date NOT NULL,
    count       bigint NOT NULL CHECK (count >= 0),
    PRIMARY KEY (project_id, kind, platform, day)
);

-- How far each access log has been counted: whichever instance reads a log next goes on from
-- there, so a line is counted once. `identity` is the file's device and inode (a rotated log
-- is a new file, read from its start).
CREATE TABLE figures_logs (
    source        text NOT NULL,  -- host and path
    identity      text NOT NULL,
    offset_bytes  bigint NOT NULL CHECK (offset_bytes >= 0),
    read_at       timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (source, identity)
);
