-- TRUNCATE fires no row or DELETE trigger: without these, emptying a catalogue table would
-- leave every instance serving the old rows. It changes the whole catalogue.
DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['accounts', 'projects', 'project_platforms', 'store_links', 'project_settings', 'ad_placements',
                             'mediation', 'mediation_banners', 'mediation_ids', 'promoters', 'campaigns', 'promo_texts',
                             'creative_files', 'creatives', 'service_settings']
    LOOP
        EXECUTE format('CREATE TRIGGER %1$s_truncated AFTER TRUNCATE ON %1$I FOR EACH STATEMENT EXECUTE FUNCTION catalogue_changed()', t);
    END LOOP;
END $$;
