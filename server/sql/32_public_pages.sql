-- The public page of an account ("/logonx.aspx?id=", the address an upload names): its members as the
-- world may see them. The page service's account calls these (95_rights.sql).

-- The nickname and the number of members of an account that opens its data to the world, as its totals
-- count them; no row for any other account, as for an unknown one, so that the page tells neither apart.
CREATE OR REPLACE FUNCTION page_public_account(accid integer) RETURNS TABLE (nickname text, members bigint)
LANGUAGE sql STABLE SET search_path = public, pg_temp AS $$
    SELECT a.nickname, coalesce((SELECT u.members FROM account_usage u WHERE u.acc_id = a.acc_id), 0)::bigint
      FROM accounts a WHERE a.acc_id = accid AND a.open_level = 1
$$;

-- The first `most` members of such an account in the order of its tree: each followed by his
-- descendants, brothers in the order of the book (sibling order, birthday, then as sent), trees in the
-- order they were sent; the generation counts from 1 at the top of each tree. A member whose father is
-- not one of the account's starts a tree, his father named as the server keeps him when the world may see
-- him, else as sent. The walk reads one member at a time from the indexes (members_tops, members_sons),
-- in the order it shows them: the first son of the member shown last, else the next brother of him or of
-- the nearest of his fathers that has one. So it reads what it shows, however large the account.
CREATE OR REPLACE FUNCTION page_public_members(accid integer, most integer)
RETURNS TABLE (generation integer, filial text, father text)
LANGUAGE plpgsql STABLE SET search_path = public, pg_temp SET enable_seqscan = off AS $$
DECLARE
    top record;
    last_top integer := 0;
    next record;
    -- The line from the tree's top down to the member shown last.
    ids integer[];
    names text[];
    sorts integer[];
    births text[];
    depth integer;
    shown integer := 0;
BEGIN
    IF most <= 0 OR NOT EXISTS (SELECT 1 FROM accounts a WHERE a.acc_id = accid AND a.open_level = 1) THEN
        RETURN;
    END IF;
    LOOP
        -- One top at a time: the planner cannot tell how many members are tops, and would sort them all.
        SELECT m.filial_id, m.filial, m.boy_sort, m.boy_birthday, m.father_id, m.father INTO top FROM members m
         WHERE m.myacc_id = accid AND m.father_acc IS DISTINCT FROM m.myacc_id AND m.filial_id > last_top
         ORDER BY m.filial_id
         LIMIT 1;
        EXIT WHEN NOT FOUND;
        last_top := top.filial_id;
        depth := 1;
        ids[1] := top.filial_id;
        names[1] := top.filial;
        sorts[1] := top.boy_sort;
        births[1] := top.boy_birthday;
        generation := 1;
        filial := top.filial;
        father := coalesce((SELECT f.filial FROM members f
                             WHERE f.filial_id = top.father_id AND zp_visible(f.myacc_id, 0)), top.father);
        LOOP
            RETURN NEXT;
            shown := shown + 1;
            EXIT WHEN shown >= most;
            SELECT c.filial_id, c.filial, c.boy_sort, c.boy_birthday INTO next FROM members c
             WHERE c.father_id = ids[depth] AND c.myacc_id = accid
             ORDER BY c.boy_sort, c.boy_birthday COLLATE "C", c.filial_id
             LIMIT 1;
            IF FOUND THEN
                depth := depth + 1;
            ELSE
                -- The next brother of him or of the nearest of his fathers that has one; the top's brothers
                -- are trees of their own.
                WHILE depth > 1 LOOP
                    SELECT c.filial_id, c.filial, c.boy_sort, c.boy_birthday INTO next FROM members c
                     WHERE c.father_id = ids[depth - 1] AND c.myacc_id = accid
                       AND (c.boy_sort, c.boy_birthday COLLATE "C", c.filial_id)
                           > (sorts[depth], births[depth], ids[depth])
                     ORDER BY c.boy_sort, c.boy_birthday COLLATE "C", c.filial_id
                     LIMIT 1;
                    EXIT WHEN FOUND;
                    depth := depth - 1;
                END LOOP;
                EXIT WHEN depth = 1;
            END IF;
            ids[depth] := next.filial_id;
            names[depth] := next.filial;
            sorts[depth] := next.boy_sort;
            births[depth] := next.boy_birthday;
            generation := depth;
            filial := next.filial;
            father := names[depth - 1];
        END LOOP;
        EXIT WHEN shown >= most;
    END LOOP;
END $$;
